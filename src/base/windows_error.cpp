#include "base/windows_error.h"

#include "base/decimal_text.h"
#include "base/text_pieces.h"
#include "base/windows_error_list.h"

namespace kiv {
namespace {

// The numbers, and their names one after another each ended by a NUL: no
// pointer per entry, so the DLL carries little more than the names.
#define KIV_CODE_ENTRY(code, name, meaning, whenMet) code,
constexpr uint16_t kCodes[] = {KIV_WINDOWS_ERRORS(KIV_CODE_ENTRY)};
#undef KIV_CODE_ENTRY
#define KIV_NAME_ENTRY(code, name, meaning, whenMet) #name "\0"
constexpr char kNames[] = KIV_WINDOWS_ERRORS(KIV_NAME_ENTRY);
#undef KIV_NAME_ENTRY

constexpr bool InAscendingOrder() {
  for (size_t i = 1; i < sizeof kCodes / sizeof kCodes[0]; ++i) {
    if (kCodes[i - 1] >= kCodes[i]) return false;
  }
  return true;
}
static_assert(InAscendingOrder(), "each code once, in ascending order");

}  // namespace

void AppendWindowsErrorName(std::wstring& text, uint32_t code) {
  const char* name = kNames;
  for (uint16_t known : kCodes) {
    if (known == code) {
      AppendAscii(text, " (ERROR_");
      AppendAscii(text, name);
      text += L')';
      return;
    }
    while (*name != '\0') ++name;
    ++name;
  }
}

void AppendWindowsError(std::wstring& text, uint32_t code) {
  text += DecimalText(code);
  AppendWindowsErrorName(text, code);
}

}  // namespace kiv

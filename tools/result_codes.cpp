#include "tools/result_codes.h"

#include "kivclient.h"
#include "tools/report_text.h"

namespace kiv {
namespace {

constexpr uint32_t kLibraryCodePrefix = 0xB47C0000;

uint32_t Bits(KIVRESULT result) { return static_cast<uint32_t>(result); }

}  // namespace

const std::vector<ResultCodeInfo>& LibraryResultCodes() {
  static const std::vector<ResultCodeInfo> codes = {
      {Bits(CLIENT_S_OK), L"CLIENT_S_OK", L"success"},
      {Bits(CLIENT_E_INVALIDARG), L"CLIENT_E_INVALIDARG",
       L"a result pointer that the function writes through is null; nothing else was done "
       L"(the same value as E_INVALIDARG)"},
      {Bits(CLIENT_E_NOT_INITIALIZED), L"CLIENT_E_NOT_INITIALIZED",
       L"ClientInit: the library could not create its channel to the platform (the call area and its "
       L"named objects); every later ClientInit fails the same way until the process has balanced every "
       L"ClientInit with ClientUninit"},
      {Bits(CLIENT_E_READY_EVENT), L"CLIENT_E_READY_EVENT",
       L"ClientInit: the platform's ready event could not be created or opened"},
      {Bits(CLIENT_E_PLATFORM_NOT_READY), L"CLIENT_E_PLATFORM_NOT_READY",
       L"ClientInit: the platform did not report ready within three waits of 60 seconds, started by the "
       L"library where it was not running (kivctl explain shows which executable that is)"},
      {Bits(CLIENT_E_CALL_FAILED), L"CLIENT_E_CALL_FAILED",
       L"the exchange with the platform failed: no working session (no ClientInit, or it failed), the "
       L"platform has gone, it refused the command, or its answer could not be read"},
  };
  return codes;
}

const ResultCodeInfo* FindResultCode(uint32_t code) {
  for (const ResultCodeInfo& info : LibraryResultCodes()) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

bool ParseResultCode(const std::wstring& text, uint32_t& code) {
  uint64_t value = 0;
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    if (text.size() > 10 || !ParseDigits(text.substr(2), 16, UINT32_MAX, value)) return false;
    code = static_cast<uint32_t>(value);
    return true;
  }
  if (!text.empty() && text[0] == L'-') {
    if (!ParseDigits(text.substr(1), 10, uint64_t{1} << 31, value)) return false;
    code = static_cast<uint32_t>(0u - static_cast<uint32_t>(value));
    return true;
  }
  if (ParseDigits(text, 10, UINT32_MAX, value)) {
    code = static_cast<uint32_t>(value);
    return true;
  }
  const std::wstring lowered = AsciiLower(text);
  for (const ResultCodeInfo& info : LibraryResultCodes()) {
    if (AsciiLower(info.name) == lowered) {
      code = info.code;
      return true;
    }
  }
  return false;
}

std::wstring DescribeForeignCode(uint32_t code) {
  std::wstring text = L"not a code of the library itself; the commands return the platform's own result "
                      L"unchanged, so this one comes from the platform";
  if ((code & 0xFFFF0000u) == kLibraryCodePrefix) {
    text = L"carries the library's prefix 0xB47C but is none of its codes; the commands return the "
           L"platform's own result unchanged, so this one comes from the platform";
  }
  text += (code & 0x80000000u) != 0 ? L" (a failure: the top bit is set)" : L" (a success: the top bit is clear)";
  return text;
}

}  // namespace kiv

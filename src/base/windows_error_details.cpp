/*
 * Expands the shared list into one constant table, which both lookups scan from the front;
 * returned pointers stay valid because the table is static.
 */
#include "base/windows_error.h"
#include "base/windows_error_list.h"

namespace kiv {
namespace {

// Adjacent literals join, so DIRECTORY is stored as "ERROR_DIRECTORY".
#define KIV_FULL_ENTRY(code, name, meaning, whenMet) {code, "ERROR_" #name, meaning, whenMet},
constexpr WindowsErrorInfo kErrors[] = {KIV_WINDOWS_ERRORS(KIV_FULL_ENTRY)};
#undef KIV_FULL_ENTRY

}  // namespace

const WindowsErrorInfo* FindWindowsError(uint32_t code) {
  for (const WindowsErrorInfo& entry : kErrors) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

const char* WindowsErrorName(uint32_t code) {
  const WindowsErrorInfo* entry = FindWindowsError(code);
  return entry != nullptr ? entry->name : nullptr;
}

const WindowsErrorInfo* KnownWindowsErrors(size_t& count) {
  // Entries, not bytes: the bound for walking the returned pointer.
  count = sizeof kErrors / sizeof kErrors[0];
  return kErrors;
}

}  // namespace kiv

#include "base/ansi_text.h"

#include <windows.h>

#include <climits>

namespace kiv {

unsigned ThreadAnsiCodePage() {
  // Every supported system (Windows 7 and later) understands CP_THREAD_ACP;
  // the locale fallback of pre-2000 systems is not needed.
  return CP_THREAD_ACP;
}

std::wstring AnsiToWide(const std::string& text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const unsigned cp = ThreadAnsiCodePage();
  const int inLen = static_cast<int>(text.size());
  int outLen = ::MultiByteToWideChar(cp, 0, text.data(), inLen, nullptr, 0);
  if (outLen <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(outLen), L'\0');
  ::MultiByteToWideChar(cp, 0, text.data(), inLen, &out[0], outLen);
  return out;
}

}  // namespace kiv

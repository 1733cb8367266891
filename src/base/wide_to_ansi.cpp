// WideToAnsi, apart from AnsiToWide: the library only reads the data files'
// text, and a function in the library's object file is linked into the DLL
// whether it is called or not.

#include "base/ansi_text.h"

#include <windows.h>

#include <climits>

namespace kiv {

std::string WideToAnsi(const std::wstring& text) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const unsigned cp = ThreadAnsiCodePage();
  const int inLen = static_cast<int>(text.size());
  int outLen = ::WideCharToMultiByte(cp, 0, text.data(), inLen, nullptr, 0, nullptr, nullptr);
  if (outLen <= 0) return std::string();
  std::string out(static_cast<size_t>(outLen), '\0');
  ::WideCharToMultiByte(cp, 0, text.data(), inLen, &out[0], outLen, nullptr, nullptr);
  return out;
}

}  // namespace kiv

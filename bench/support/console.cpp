/*
 * Writes prefixed lines to stderr and converts wide text to UTF-8.
 */
#include "bench/support/console.h"

#include <windows.h>

#include <cstdio>

namespace kiv::bench {

void Complain(const std::string& message) { std::fprintf(stderr, "kiv-bench: %s\n", message.c_str()); }

void Progress(const std::string& message) {
  std::fprintf(stderr, "kiv-bench: %s\n", message.c_str());
  std::fflush(stderr);
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call only measures. As the length is passed explicitly, size counts no terminating
  // null and the string gets exactly the converted bytes.
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

}  // namespace kiv::bench

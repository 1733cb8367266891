#pragma once
// Conversion between UTF-16 and the 8-bit text of the data files, which is
// in the ANSI code page of the calling thread.

#include <string>

namespace kiv {

// The code page of the data files' text: CP_THREAD_ACP.
unsigned ThreadAnsiCodePage();

// Invalid input converts with the system's replacement characters; empty
// input gives empty output.
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

}  // namespace kiv

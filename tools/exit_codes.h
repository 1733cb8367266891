#pragma once
// Exit codes of kivctl. Every non-zero exit comes with a one-line message on
// stderr.

namespace kiv {

constexpr int EXIT_OK = 0;
// status: the platform is not running. explain: no existing platform
// executable was found. history remove: no such record. error: not one of
// the library's codes. A named input file that does not exist.
constexpr int EXIT_NOT_FOUND = 1;
// Unknown command or option, missing or malformed value.
constexpr int EXIT_BAD_ARGUMENTS = 2;
// An input file exists but cannot be opened, or does not decode completely.
constexpr int EXIT_UNREADABLE_INPUT = 3;
// A write was refused or failed; the file on disk is as it was.
constexpr int EXIT_REFUSED_WRITE = 4;

}  // namespace kiv

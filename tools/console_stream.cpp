/*
 * Collects wide text for a standard handle and writes it in batches, as UTF-16 to a console and as
 * UTF-8 to anything else. overflow and xsputn add to pending_, and Drain empties it when it
 * reaches kDrainAt units, on a flush, or at destruction.
 */
#include "tools/console_stream.h"

#include <climits>

namespace kiv {
namespace {

constexpr size_t kDrainAt = 16384;

}  // namespace

StdHandleBuf::StdHandleBuf(DWORD which) : handle_(::GetStdHandle(which)) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, which tells a console from a file or a pipe.
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode) != FALSE;
}

StdHandleBuf::~StdHandleBuf() { Drain(true); }

StdHandleBuf::int_type StdHandleBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (pending_.size() >= kDrainAt) Drain(false);
  return c;
}

std::streamsize StdHandleBuf::xsputn(const wchar_t* text, std::streamsize count) {
  pending_.append(text, static_cast<size_t>(count));
  if (pending_.size() >= kDrainAt) Drain(false);
  return count;
}

int StdHandleBuf::sync() {
  Drain(true);
  return 0;
}

void StdHandleBuf::Drain(bool all) {
  if (pending_.empty()) return;
  size_t count = pending_.size();
  // Converted alone, half a pair would not give its character in UTF-8. A flush writes it all the
  // same.
  if (!all && pending_.back() >= 0xD800 && pending_.back() <= 0xDBFF) --count;
  if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && count != 0 && count <= INT_MAX) {
    const int length = static_cast<int>(count);
    DWORD written = 0;
    if (console_) {
      ::WriteConsoleW(handle_, pending_.data(), static_cast<DWORD>(length), &written, nullptr);
    } else {
      const int needed = ::WideCharToMultiByte(CP_UTF8, 0, pending_.data(), length, nullptr, 0, nullptr, nullptr);
      if (needed > 0) {
        std::string utf8(static_cast<size_t>(needed), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, pending_.data(), length, &utf8[0], needed, nullptr, nullptr);
        ::WriteFile(handle_, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
      }
    }
  }
  // Text is removed even when there is no usable handle, so it does not pile up.
  pending_.erase(0, count);
}

}  // namespace kiv

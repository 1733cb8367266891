#pragma once
// A wide output stream onto a standard handle: UTF-16 to a console, UTF-8 to
// a file or a pipe, so that no path is damaged on the way out.

#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace kiv {

class StdHandleBuf : public std::wstreambuf {
 public:
  // which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
  explicit StdHandleBuf(DWORD which);
  ~StdHandleBuf() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const wchar_t* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes what is pending, except a lone high surrogate at its end, whose
  // pair follows in the next text.
  void Drain(bool all);

  HANDLE handle_;
  bool console_ = false;
  std::wstring pending_;
};

class StdHandleStream : public std::wostream {
 public:
  explicit StdHandleStream(DWORD which) : std::wostream(nullptr), buf_(which) { rdbuf(&buf_); }

 private:
  StdHandleBuf buf_;
};

}  // namespace kiv

#pragma once
// A file held open without sharing (CreateFileW with share mode 0), as an
// installer or an editor that writes it holds it: every other open fails
// with ERROR_SHARING_VIOLATION until the hold ends. The hold ends when the
// owner goes or, with releaseAfterMs, that long after it began, from a
// thread of its own.

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/unique_handle.h"

namespace kiv::test {

constexpr DWORD kHeldForGood = INFINITE;

class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path, DWORD releaseAfterMs = kHeldForGood)
      : file_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (!file_) throw std::runtime_error("cannot hold the file: error " + std::to_string(::GetLastError()));
    if (releaseAfterMs != kHeldForGood) {
      releaser_ = std::thread([this, releaseAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfterMs));
        file_.reset();
      });
    }
  }
  ~HeldFile() {
    if (releaser_.joinable()) releaser_.join();
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  UniqueFileHandle file_;
  std::thread releaser_;
};

}  // namespace kiv::test

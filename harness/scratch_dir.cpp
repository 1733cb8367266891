/*
 * Makes a uniquely named directory under the system's temporary folder for one owner, writes files
 * below it on request and deletes the whole tree in the destructor.
 */
#include "harness/scratch_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kiv::test {

ScratchDir::ScratchDir(const std::string& tag) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / (tag + "-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    // create_directories returns false for a directory that already exists, so a name already in
    // use is never adopted and the next attempt draws a new one.
    if (std::filesystem::create_directories(candidate, ec) && !ec) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("ScratchDir: cannot create a directory under " + base.string());
}

ScratchDir::~ScratchDir() {
  // With an error_code, a failed removal is reported here instead of being thrown out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::wstring ScratchDir::dir() const {
  std::wstring d = path_.wstring();
  if (d.empty() || (d.back() != L'\\' && d.back() != L'/')) d += std::filesystem::path::preferred_separator;
  return d;
}

std::filesystem::path ScratchDir::WriteFile(const std::filesystem::path& relative, const std::string& bytes) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("ScratchDir: cannot write " + full.string());
  return full;
}

}  // namespace kiv::test

#pragma once
// Sets the process's current directory for the owner's lifetime, for tests
// that show a relative path is not resolved against it.

#include <filesystem>
#include <system_error>

namespace kiv::test {

class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::filesystem::path& directory) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~CurrentDirectoryScope() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace kiv::test

#pragma once
// A fresh, uniquely named directory for one test, removed with everything in
// it when the owner goes.

#include <filesystem>
#include <string>

namespace kiv::test {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "kiv");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The directory as a wide string ending with a separator.
  std::wstring dir() const;
  // Writes bytes to a file below the directory (creating parent folders) and
  // returns its full path.
  std::filesystem::path WriteFile(const std::filesystem::path& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kiv::test

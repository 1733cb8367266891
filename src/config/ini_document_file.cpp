#include <cstdio>
#include <memory>

#include "config/ini_document.h"

namespace kiv {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Two bytes of the CRT's buffered stream per unit; an end of file or a read
// error inside a unit ends the data there.
class FileUnitReader : public Utf16UnitReader {
 public:
  explicit FileUnitReader(std::FILE* file) : file_(file) {}

  bool Next(uint16_t& unit) override {
    const int low = std::fgetc(file_);
    if (low == EOF) return false;
    const int high = std::fgetc(file_);
    if (high == EOF) return false;
    unit = static_cast<uint16_t>(low | (high << 8));
    return true;
  }

 private:
  std::FILE* file_;
};

}  // namespace

bool IniDocument::Load(const std::wstring& path) {
  Clear();
  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
  if (!file) return false;
  FileUnitReader reader(file.get());
  LoadFromUnits(reader);
  return true;
}

}  // namespace kiv

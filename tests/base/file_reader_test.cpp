#include "base/file_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/data_file.h"
#include "format/value_stream.h"
#include "harness/scratch_dir.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Consecutive 32-bit counters, so that any shifted or repeated block shows.
Bytes CounterBytes(uint32_t size) {
  Bytes bytes(size);
  ValueStream in_stream(bytes.data(), size, STREAM_WRITE);
  for (uint32_t i = 0; in_stream.BytesLeft() >= 4; ++i) in_stream.WriteUInt32(i);
  return bytes;
}

TEST(FileReaderTest, LoadsAtMostTheReadLimit) {
  test::ScratchDir scratch("kiv-reader");
  struct Case {
    const char* name;
    uint32_t fileSize;
    uint32_t loaded;
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"small", 12, 12},
      {"exactly the limit", DATA_FILE_READ_LIMIT, DATA_FILE_READ_LIMIT},
      {"70,000 bytes", 70000, DATA_FILE_READ_LIMIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes content = CounterBytes(c.fileSize);
    const auto path = scratch.WriteFile(std::string(c.name) + ".dat", AsText(content));
    Bytes buf(3, 0x11);
    ASSERT_TRUE(ReadFileBytes(path.wstring(), buf, DATA_FILE_READ_LIMIT));
    ASSERT_EQ(buf.size(), c.loaded);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content.begin()));
  }
}

TEST(FileReaderTest, MissingFileOrFolderIsNotLoaded) {
  test::ScratchDir scratch("kiv-reader");
  Bytes buf;
  EXPECT_FALSE(ReadFileBytes(scratch.dir() + L"absent.dat", buf, DATA_FILE_READ_LIMIT));
  EXPECT_FALSE(ReadFileBytes(scratch.dir() + L"absent\\absent.dat", buf, DATA_FILE_READ_LIMIT));
  EXPECT_FALSE(ReadFileBytes(L"", buf, DATA_FILE_READ_LIMIT));
}

// Folder names outside the ANSI code page survive only a wide-path open.
TEST(FileReaderTest, OpensByWidePath) {
  const std::wstring folder = L"\u0416\u4E2D\u10D0";
  BOOL lossy = FALSE;
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (!lossy) GTEST_SKIP() << "the ANSI code page can spell the folder name";

  test::ScratchDir scratch("kiv-reader");
  const Bytes content = EncodeDataFile([](ValueStream& in_stream) { in_stream.WriteString("pinned"); });
  const auto path = scratch.WriteFile(std::filesystem::path(folder) / L"UseKiv.dat", AsText(content));

  Bytes buf;
  ASSERT_TRUE(ReadFileBytes(path.wstring(), buf, DATA_FILE_READ_LIMIT));
  EXPECT_EQ(buf, content);
}

}  // namespace
}  // namespace kiv

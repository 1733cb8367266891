/*
 * Checks how ReadFileBytes opens and loads a file: the size limit, the error left behind by a
 * failed open, sharing with other handles, the bounded wait for a file in use, and long or
 * non-ANSI paths. The tests put known bytes into a scratch folder, read them back and compare the
 * whole buffer. An open that fails is told by the return value and the thread's last-error code,
 * while a read that breaks off later still returns true and reports through the separate readError
 * argument. A named pipe stands in for a file in that last case.
 */
#include "base/file_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/path_form.h"
#include "base/unique_handle.h"
#include "format/data_file.h"
#include "format/value_stream.h"
#include "harness/scratch_dir.h"
#include "support/held_file.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies byte for byte, zeros included, because the string takes its length from the iterators and
// not from a terminator.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Consecutive 32-bit counters, so that any shifted or repeated block shows.
Bytes CounterBytes(uint32_t size) {
  // The vector starts zeroed, and the loop stops when fewer than four bytes are left, so a size
  // that is no multiple of four ends in zero bytes. A size of 12 holds the counters 0, 1 and 2.
  Bytes bytes(size);
  ValueStream writer(bytes.data(), size, STREAM_WRITE);
  for (uint32_t i = 0; writer.BytesLeft() >= 4; ++i) writer.WriteUInt32(i);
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
    // The buffer and the error start with values that no case expects, so the call itself must
    // replace both; the empty file has to bring the size from 3 down to 0.
    Bytes buf(3, 0x11);
    DWORD readError = ERROR_LOCK_VIOLATION;
    ASSERT_TRUE(ReadFileBytes(path.wstring(), buf, DATA_FILE_READ_LIMIT, &readError));
    EXPECT_EQ(readError, static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(buf.size(), c.loaded);
    // Compares the loaded bytes with the start of the content, so the 70,000-byte file must give
    // its first DATA_FILE_READ_LIMIT bytes.
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content.begin()));
  }
}

TEST(FileReaderTest, WhatCannotBeOpenedIsNotLoadedAndTheErrorTellsWhy) {
  test::ScratchDir scratch("kiv-reader");
  std::filesystem::create_directories(scratch.path() / "folder");
  scratch.WriteFile("present.dat", "bytes");
  struct Case {
    const char* name;
    std::wstring path;
    DWORD error;
  };
  // The explicit length 13 keeps the NUL inside the last path: 11 characters of "present.dat", the
  // NUL and the "x". A reader that stopped at the NUL would open the existing file and fail this
  // case.
  const Case cases[] = {
      {"missing file", scratch.dir() + L"absent.dat", ERROR_FILE_NOT_FOUND},
      {"file below a missing folder", scratch.dir() + L"absent\\absent.dat", ERROR_PATH_NOT_FOUND},
      {"directory", scratch.dir() + L"folder", ERROR_ACCESS_DENIED},
      {"empty path", L"", ERROR_INVALID_NAME},
      {"embedded NUL before an existing name", scratch.dir() + std::wstring(L"present.dat\0x", 13), ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buf(3, 0x11);
    ::SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(ReadFileBytes(c.path, buf, DATA_FILE_READ_LIMIT));
    // The last-error code was cleared before the call and is read directly after it, before
    // another system call can change it.
    EXPECT_EQ(::GetLastError(), c.error);
    EXPECT_TRUE(buf.empty());
  }
}

// Installers and the platform write the files the library reads; a reader
// must get in beside any of them that lets readers in, and sees what they
// wrote.
TEST(FileReaderTest, OpensBesideHandlesThatLetReadersIn) {
  test::ScratchDir scratch("kiv-reader");
  struct Case {
    const char* name;
    DWORD access;
    DWORD share;
    bool opens;
  };
  // Windows compares both sides of an open: the reader must itself share writing to get in beside
  // a GENERIC_WRITE handle, and share deletion to get in beside a DELETE handle.
  const Case cases[] = {
      {"held open for writing", GENERIC_WRITE, FILE_SHARE_READ, true},
      {"held open for writing by a sharing writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"held open for replacing", GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = scratch.WriteFile(std::string(c.name) + ".dat", "before").wstring();
    UniqueFileHandle holder(
        ::CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder) << "error " << ::GetLastError();
    std::string expected = "before";
    // The writing holders append while their handle stays open, so the reader must see "before and
    // after". The replacing holder has no write access and its file still reads "before". The byte
    // count leaves out the literal's terminator.
    if ((c.access & GENERIC_WRITE) != 0) {
      const char appended[] = " and after";
      DWORD written = 0;
      ::SetFilePointer(holder.get(), 0, nullptr, FILE_END);
      ASSERT_TRUE(::WriteFile(holder.get(), appended, sizeof appended - 1, &written, nullptr));
      expected += appended;
    }

    Bytes buf;
    ::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(ReadFileBytes(path, buf), c.opens);
    EXPECT_EQ(AsText(buf), expected);
  }
}

// An installer or an editor that holds the file without letting readers in
// holds it for a moment: the reader waits for it, up to its bound, and then
// tells that the file was in use. Every other failure is told at once.
TEST(FileReaderTest, FileInUseIsWaitedForWithinTheBound) {
  test::ScratchDir scratch("kiv-reader");
  std::filesystem::create_directories(scratch.path() / "folder");
  struct Case {
    const char* name;
    const char* file;  // nullptr: the folder
    DWORD releaseAfterMs;
    bool reads;
    DWORD error;
    FileReadState state;  // when not read
    ULONGLONG atLeastMs;
    ULONGLONG atMostMs;
  };
  // The first row allows 450 ms for a 500 ms hold, since timing starts after the holder is made
  // and the tick count is coarse. Its upper limit lies 200 ms below the bound, which shows that
  // the read ended with the release and not with the timeout.
  const Case cases[] = {
      {"released after 500 ms", "released.dat", 500, true, ERROR_SUCCESS, FileReadState::kRead, 450,
       kFileInUseWaitMs - 200},
      {"held past the bound", "held.dat", test::kHeldForGood, false, ERROR_SHARING_VIOLATION, FileReadState::kInUse,
       kFileInUseWaitMs, kFileInUseWaitMs + 600},
      {"missing: at once", nullptr, 0, false, ERROR_FILE_NOT_FOUND, FileReadState::kMissing, 0, 200},
      {"directory: at once", nullptr, 0, false, ERROR_ACCESS_DENIED, FileReadState::kCannotOpen, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows without a file choose their path by the expected error: access denied means the folder,
    // anything else the absent file. Rows with a file replace this path below.
    std::wstring path = c.error == ERROR_ACCESS_DENIED ? scratch.dir() + L"folder" : scratch.dir() + L"absent.dat";
    std::unique_ptr<test::HeldFile> holder;
    if (c.file != nullptr) {
      path = scratch.WriteFile(c.file, "content").wstring();
      holder = std::make_unique<test::HeldFile>(path, c.releaseAfterMs);
    }
    Bytes buf;
    const ULONGLONG start = ::GetTickCount64();
    const bool read = ReadFileBytes(path, buf);
    // The error is taken before the clock is read again, so that no later call can overwrite it.
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    const ULONGLONG took = ::GetTickCount64() - start;
    EXPECT_EQ(read, c.reads);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(AsText(buf), c.reads ? "content" : "");
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_LE(took, c.atMostMs);
    // The outcome is derived from an error code, so it is checked just for failed reads; the state
    // in the first row is not compared.
    if (!c.reads) {
      EXPECT_EQ(ReadFailureOutcome(error).state, c.state);
    }
  }
}

// A path of MAX_PATH or more characters is read through its long-path form.
TEST(FileReaderTest, ReadsPathsBeyondMaxPath) {
  test::ScratchDir scratch("kiv-reader");
  std::wstring folder = scratch.dir() + L"deep";
  while (folder.size() < MAX_PATH + 20) folder += L"\\" + std::wstring(60, L'd');
  const std::wstring prefixed = L"\\\\?\\" + folder;
  // The prefix fills positions 0 to 3 and a drive such as "C:" 4 and 5, so a search from 7 starts
  // behind the root's separator. Each pass creates one more level. Levels that exist already make
  // the call fail harmlessly, so the last folder alone is asserted.
  for (size_t at = prefixed.find(L'\\', 7); at != std::wstring::npos; at = prefixed.find(L'\\', at + 1))
    ::CreateDirectoryW(prefixed.substr(0, at).c_str(), nullptr);
  ASSERT_TRUE(::CreateDirectoryW(prefixed.c_str(), nullptr));
  const std::wstring path = folder + L"\\UseKiv.dat";
  UniqueFileHandle writer(::CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writer.get(), "deep", 4, &written, nullptr));
  // The writer shares nothing, so it must be closed before the reads below or they would meet a
  // sharing violation.
  writer.reset();

  // The third spelling goes through a folder "x" that was never created. The system does not
  // resolve dots behind the long-path prefix, so they have to be removed before it is added.
  for (const std::wstring& spelling : {path, L"\\\\?\\" + path, folder + L"\\.\\x\\..\\UseKiv.dat"}) {
    SCOPED_TRACE(testing::Message() << spelling.size() << " characters");
    Bytes buf;
    ASSERT_TRUE(ReadFileBytes(spelling, buf)) << "error " << ::GetLastError();
    EXPECT_EQ(AsText(buf), "deep");
  }
  Bytes buf;
  ::SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(ReadFileBytes(folder + L"\\" + std::wstring(kLongestSystemPath, L'x'), buf));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE)) << "never handed to the system";
}

// A pipe whose writer leaves after its bytes stands for a file whose reading
// fails part-way (a share that went away): what was read stays, and the
// read error is reported apart from the open.
TEST(FileReaderTest, ReadErrorKeepsWhatWasReadBeforeIt) {
  const std::wstring pipeName =
      L"\\\\.\\pipe\\kiv-reader-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
  // The content is far larger than the 4096-byte buffers, so the write can block until the reader
  // takes the bytes; that is why it runs on its own thread.
  UniqueFileHandle server(::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                             4096, 4096, 0, nullptr));
  ASSERT_TRUE(server) << "error " << ::GetLastError();
  const Bytes content = CounterBytes(100000);
  std::thread writer([&] {
    // A client that connects before this call makes it return false with ERROR_PIPE_CONNECTED,
    // which counts as connected.
    if (!::ConnectNamedPipe(server.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
    DWORD written = 0;
    ::WriteFile(server.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::FlushFileBuffers(server.get());
    // The flush before this waits until the reader has taken all bytes, so the close comes after
    // them and the next read finds a broken pipe.
    server.reset();
  });

  Bytes buf;
  DWORD readError = ERROR_SUCCESS;
  const bool opened = ReadFileBytes(pipeName, buf, SIZE_MAX, &readError);
  // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
  // joinable thread ends the process.
  writer.join();
  ASSERT_TRUE(opened);
  EXPECT_EQ(readError, static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_EQ(buf, content);
}

// Folder names outside the ANSI code page survive only a wide-path open.
TEST(FileReaderTest, OpensByWidePath) {
  const std::wstring folder = L"\u0416\u4E2D\u10D0";
  // Set to TRUE when a character has no equivalent in the ANSI code page. Under a UTF-8 code page
  // it stays FALSE and the test is skipped.
  BOOL lossy = FALSE;
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (!lossy) GTEST_SKIP() << "the ANSI code page can spell the folder name";

  test::ScratchDir scratch("kiv-reader");
  const Bytes content = EncodeDataFile([](ValueStream& writer) { writer.WriteString("pinned"); });
  const auto path = scratch.WriteFile(std::filesystem::path(folder) / L"UseKiv.dat", AsText(content));

  Bytes buf;
  ASSERT_TRUE(ReadFileBytes(path.wstring(), buf, DATA_FILE_READ_LIMIT));
  EXPECT_EQ(buf, content);
}

}  // namespace
}  // namespace kiv

#pragma once
// Replacing a file's contents so that a reader sees the old file or the new
// one, never a part, and an interrupted or failed write leaves the old file
// as it was: the bytes go to a new file beside it (same folder, so the final
// step is a rename within one volume), are flushed to the disk, and only
// then does that file take the old one's place.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

// The final step: puts the file at from in place of the file at to. False,
// with the thread's last error set, when it fails.
using FileReplacer = std::function<bool(const std::wstring& from, const std::wstring& to)>;

// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
bool MoveFileOver(const std::wstring& from, const std::wstring& to);

// False, with a one-line reason, when the temporary file cannot be written
// or replace fails; the temporary file is removed again and the file at
// path is untouched.
bool ReplaceFileContents(const std::wstring& path, const std::vector<uint8_t>& bytes, const FileReplacer& replace,
                         std::wstring& error);

}  // namespace kiv

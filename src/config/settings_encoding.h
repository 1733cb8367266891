#pragma once
// The encoding of a settings file, decided from its bytes alone:
//
//   1. bytes FF FE first: UTF-16LE with a byte order mark;
//   2. bytes FE FF first: UTF-16BE, which is not read;
//   3. bytes EF BB BF first: UTF-8 with a byte order mark, when every byte
//      after the mark is well-formed UTF-8 and none is NUL; otherwise not
//      read;
//   4. any NUL byte: UTF-16LE without a byte order mark (as every file
//      without a mark was read before UTF-8 was);
//   5. well-formed UTF-8 (ASCII text, and the empty file, among it): UTF-8
//      without a byte order mark;
//   6. anything else is 8-bit text that is not UTF-8 (text in an ANSI code
//      page, mostly), which is not read.
//
// Well-formed UTF-8 is that of the Unicode standard: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short. A file that is
// not read counts as absent.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {

enum class SettingsEncoding : uint8_t {
  kUtf16LeWithMark,
  kUtf16Le,
  kUtf8WithMark,
  kUtf8,
  kUtf16Be,           // not read
  kNotUtf8AfterMark,  // not read
  kNotUtf8,           // not read
};

struct EncodingFound {
  SettingsEncoding encoding = SettingsEncoding::kUtf16Le;
  // For the two encodings "not UTF-8": the offset and value of the first
  // byte that is not well-formed UTF-8 (or is NUL).
  size_t offset = 0;
  uint8_t byte = 0;
};

EncodingFound DetectSettingsEncoding(const uint8_t* bytes, size_t count);

// Whether the library reads a file of that encoding.
bool IsReadEncoding(SettingsEncoding encoding);

// "UTF-8 without a byte order mark", "8-bit text that is not UTF-8 (byte
// 0xE9 at offset 0x12)", ...
void AppendEncodingName(std::wstring& text, const EncodingFound& found);

// The length of the well-formed UTF-8 sequence at bytes[0], or 0 when none
// starts there (NUL counts as well-formed, a sequence of one byte).
size_t Utf8SequenceLength(const uint8_t* bytes, size_t count);

}  // namespace kiv

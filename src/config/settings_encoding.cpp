/*
 * Classifies a settings file from its raw bytes, testing byte order marks first, then NUL bytes,
 * then UTF-8 validity, and words the verdict for messages. DetectSettingsEncoding steps through
 * the text by way of FirstNotUtf8, which advances by the lengths Utf8SequenceLength returns. The
 * offset and value of the first bad byte travel in EncodingFound to AppendEncodingName. No state
 * is kept between calls.
 */
#include "config/settings_encoding.h"

#include "base/text_pieces.h"

namespace kiv {
namespace {

bool InRange(uint8_t byte, uint8_t low, uint8_t high) { return byte >= low && byte <= high; }

// The first byte at or after from that is not well-formed UTF-8, or NUL;
// count when there is none.
size_t FirstNotUtf8(const uint8_t* bytes, size_t count, size_t from) {
  size_t position = from;
  while (position < count) {
    const size_t length = Utf8SequenceLength(bytes + position, count - position);
    // A zero length must end the loop, which could not advance otherwise. NUL needs its own test
    // because Utf8SequenceLength accepts it as a one-byte sequence.
    if (length == 0 || bytes[position] == 0) return position;
    position += length;
  }
  return count;
}

EncodingFound NotUtf8(SettingsEncoding encoding, const uint8_t* bytes, size_t offset) {
  EncodingFound found;
  found.encoding = encoding;
  found.offset = offset;
  // Requires an offset below the byte count; both callers have first ruled out that it equals
  // count.
  found.byte = bytes[offset];
  return found;
}

EncodingFound Plain(SettingsEncoding encoding) {
  EncodingFound found;
  found.encoding = encoding;
  return found;
}

}  // namespace

size_t Utf8SequenceLength(const uint8_t* bytes, size_t count) {
  if (count == 0) return 0;
  const uint8_t lead = bytes[0];
  if (lead < 0x80) return 1;
  // The range of the second byte, which rules out overlong forms,
  // surrogates and code points above U+10FFFF; later bytes are 80..BF.
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    // The three bytes E0 80 80 would be an overlong NUL and give 0, while E0 A0 80 (U+0800) gives
    // 3.
    length = 3, low = 0xA0;
  } else if (InRange(lead, 0xE1, 0xEC) || InRange(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    // ED 9F BF is U+D7FF, the last code point before the surrogates; ED A0 80 would be U+D800 and
    // gives 0.
    length = 3, high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4, low = 0x90;
  } else if (InRange(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4, high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first so that bytes[1] is read only when it exists: a lead of E9 with
  // two bytes left gives 0.
  if (count < length || !InRange(bytes[1], low, high)) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!InRange(bytes[i], 0x80, 0xBF)) return 0;
  }
  return length;
}

EncodingFound DetectSettingsEncoding(const uint8_t* bytes, size_t count) {
  // A null pointer is treated as an empty file, which passes every test below and ends as kUtf8.
  if (bytes == nullptr) count = 0;
  if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return Plain(SettingsEncoding::kUtf16LeWithMark);
  if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return Plain(SettingsEncoding::kUtf16Be);
  if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    // The scan skips the mark, but the offset it returns still counts from the start of the file.
    const size_t bad = FirstNotUtf8(bytes, count, 3);
    return bad == count ? Plain(SettingsEncoding::kUtf8WithMark) : NotUtf8(SettingsEncoding::kNotUtf8AfterMark, bytes, bad);
  }
  // Has to run before the UTF-8 check: the UTF-16LE letter A, bytes 41 00, would otherwise be
  // reported as not UTF-8 at offset 1.
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] == 0) return Plain(SettingsEncoding::kUtf16Le);
  }
  const size_t bad = FirstNotUtf8(bytes, count, 0);
  return bad == count ? Plain(SettingsEncoding::kUtf8) : NotUtf8(SettingsEncoding::kNotUtf8, bytes, bad);
}

bool IsReadEncoding(SettingsEncoding encoding) {
  return encoding == SettingsEncoding::kUtf16LeWithMark || encoding == SettingsEncoding::kUtf16Le ||
         encoding == SettingsEncoding::kUtf8WithMark || encoding == SettingsEncoding::kUtf8;
}

void AppendEncodingName(std::wstring& text, const EncodingFound& found) {
  const char* name = "";
  switch (found.encoding) {
    case SettingsEncoding::kUtf16LeWithMark:
      name = "UTF-16LE with a byte order mark";
      break;
    case SettingsEncoding::kUtf16Le:
      name = "UTF-16LE without a byte order mark";
      break;
    case SettingsEncoding::kUtf8WithMark:
      name = "UTF-8 with a byte order mark";
      break;
    case SettingsEncoding::kUtf8:
      name = "UTF-8 without a byte order mark";
      break;
    case SettingsEncoding::kUtf16Be:
      name = "UTF-16BE (byte order mark FE FF)";
      break;
    case SettingsEncoding::kNotUtf8AfterMark:
      name = "a UTF-8 byte order mark, then bytes that are not UTF-8";
      break;
    case SettingsEncoding::kNotUtf8:
      name = "8-bit text that is not UTF-8";
      break;
  }
  AppendAscii(text, name);
  if (found.encoding == SettingsEncoding::kNotUtf8AfterMark || found.encoding == SettingsEncoding::kNotUtf8) {
    AppendFormat(text, " (byte %x at offset %x)", static_cast<uint32_t>(found.byte), static_cast<uint32_t>(found.offset));
  }
}

}  // namespace kiv

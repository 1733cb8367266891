/*
 * Parses settings text into sections of key and value pairs and looks them up. LoadFromBytes finds
 * the encoding, skips a byte order mark and wraps the remaining bytes in a TextUnits reader;
 * ReadLines pulls units from it, cuts them into lines and stores each key line through SetValue.
 * FindValue searches the same nested ordered maps, and ParseDecimalInt32 turns a found text into a
 * number for GetInt.
 */
#include "config/ini_document.h"

#include <cwctype>
#include <limits>

#include "config/settings_encoding.h"

namespace kiv {
namespace {

constexpr size_t kLineReserve = 1024;

}  // namespace

// The UTF-16 units of the text: of UTF-16LE bytes (an odd last byte is no
// unit), or of well-formed UTF-8 (DetectSettingsEncoding checked it), where
// a code point above U+FFFF gives its two surrogates. One reader for both,
// so the line rules are compiled once.
class IniDocument::TextUnits {
 public:
  TextUnits(const uint8_t* bytes, size_t count, bool utf8) : bytes_(bytes), count_(count), utf8_(utf8) {}

  bool Next(uint16_t& unit) {
    // Zero can mean that nothing is pending, since a low surrogate is at least 0xDC00.
    if (pendingLow_ != 0) {
      unit = pendingLow_;
      pendingLow_ = 0;
      return true;
    }
    if (!utf8_) {
      // position_ never passes count_, so the unsigned subtraction cannot wrap.
      if (count_ - position_ < 2) return false;
      unit = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
      position_ += 2;
      return true;
    }
    const size_t length = position_ < count_ ? Utf8SequenceLength(bytes_ + position_, count_ - position_) : 0;
    if (length == 0) return false;
    // Indexed by sequence length: the mask keeps the payload bits of the lead byte, and each
    // following byte adds six more. Entry 0 is unused because length 0 has already returned.
    static const uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = bytes_[position_] & kLeadMask[length];
    for (size_t i = 1; i < length; ++i) codePoint = (codePoint << 6) | (bytes_[position_ + i] & 0x3F);
    position_ += length;
    if (codePoint < 0x10000) {
      unit = static_cast<uint16_t>(codePoint);
    } else {
      // U+1F600 leaves 0xF600 here, which gives the units 0xD83D and 0xDE00.
      codePoint -= 0x10000;
      unit = static_cast<uint16_t>(0xD800 + (codePoint >> 10));
      pendingLow_ = static_cast<uint16_t>(0xDC00 + (codePoint & 0x3FF));
    }
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t count_;
  bool utf8_;
  size_t position_ = 0;
  uint16_t pendingLow_ = 0;
};

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The text without the spaces and tabs at its ends.
std::wstring Trimmed(const std::wstring& text, size_t from, size_t to) {
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

}  // namespace

IniDocument::~IniDocument() = default;

void IniDocument::ReadLines(TextUnits& units) {
  uint16_t unit = 0;
  bool haveUnit = units.Next(unit);

  std::wstring currentSection;
  std::wstring line;
  line.reserve(kLineReserve);
  // unit holds the first unread unit whenever haveUnit is true, so a text that ends in LF yields
  // no extra empty line.
  while (haveUnit) {
    line.clear();
    for (; haveUnit && unit != L'\n'; haveUnit = units.Next(unit)) {
      if (unit != L'\r') line.push_back(static_cast<wchar_t>(unit));
    }
    if (haveUnit) haveUnit = units.Next(unit);

    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    const size_t close = line.rfind(L']');
    const size_t eq = line.find(L'=');
    // With "[]" close is only start + 1, so the line is no header and falls through to the key
    // rules: "[]=1" stores a key named "[]".
    if (start < line.size() && line[start] == L'[' && close != std::wstring::npos && close > start + 1) {
      currentSection = Trimmed(line, start + 1, close);
      bool created = false;
      sections.FindOrAdd(currentSection, created);
      continue;
    }
    if (eq == std::wstring::npos || currentSection.empty()) continue;
    std::wstring value = line.substr(eq + 1);
    // Only the value is searched, so a leading "#" does not make a comment: "#a=1" stores the key
    // "#a".
    const size_t hash = value.rfind(L'#');
    if (hash != std::wstring::npos) value.resize(hash);
    SetValue(currentSection, Trimmed(line, start, eq), value);
  }
}

EncodingFound IniDocument::LoadFromBytes(const uint8_t* bytes, size_t count) {
  // Clearing comes before the encoding check, so the early return below leaves an empty document
  // rather than the previous content.
  Clear();
  if (bytes == nullptr) count = 0;
  const EncodingFound found = DetectSettingsEncoding(bytes, count);
  if (!IsReadEncoding(found.encoding)) return found;
  const size_t mark = found.encoding == SettingsEncoding::kUtf16LeWithMark ? 2
                      : found.encoding == SettingsEncoding::kUtf8WithMark  ? 3
                                                                           : 0;
  const bool utf8 = found.encoding == SettingsEncoding::kUtf8WithMark || found.encoding == SettingsEncoding::kUtf8;
  TextUnits units(bytes + mark, count - mark, utf8);
  ReadLines(units);
  return found;
}

void IniDocument::Clear() noexcept { sections.Clear(); }

const std::wstring* IniDocument::FindValue(const std::wstring& section, const std::wstring& key) const {
  const int32_t sectionPos = sections.IndexOf(section);
  if (sectionPos < 0) return nullptr;
  const OrderedMap<IniEntry>& keys = sections.At(sectionPos).keys;
  const int32_t keyPos = keys.IndexOf(key);
  if (keyPos < 0) return nullptr;
  return &keys.At(keyPos).value;
}

void IniDocument::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  bool created = false;
  // target stays valid while the key is added, because that grows only this section's own map and
  // not sections. created is required by FindOrAdd but its result is not used here.
  IniSection& target = sections.At(sections.FindOrAdd(section, created));
  IniEntry& entry = target.keys.At(target.keys.FindOrAdd(key, created));
  entry.value = value;
}

int32_t ParseDecimalInt32(const std::wstring& text) {
  size_t pos = 0;
  while (pos < text.size() && std::iswspace(static_cast<std::wint_t>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
    negative = text[pos] == L'-';
    ++pos;
  }
  // Accumulated as a magnitude; INT32_MIN's magnitude is one more than
  // INT32_MAX's.
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : static_cast<int64_t>(std::numeric_limits<int32_t>::max());
  int64_t magnitude = 0;
  for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
    magnitude = magnitude * 10 + (text[pos] - L'0');
    // Checking after every digit keeps magnitude far below the int64_t range however long the text
    // is. For "-2147483649" the limit is 2147483648, so the result is INT32_MIN.
    if (magnitude > limit) {
      magnitude = limit;
      break;
    }
  }
  // The sign is applied in 64 bits, as the magnitude 2147483648 would not fit in int32_t before
  // negation.
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace kiv

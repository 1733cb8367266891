// Parses bytes as a settings document and checks the result against a
// second, deliberately naive reading of the same rules: the encoding told
// by decoding every code point by its bit pattern and checking its range
// afterwards, the text split into lines first, then each line trimmed and
// classified. Every parsed section and key is then looked up through
// GetString and GetInt, and so is the local platform switch.

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "fuzz_check.h"

namespace kiv {
namespace fuzz {
namespace {

// The UTF-16 units of well-formed UTF-8 from bytes[from], or false when the
// bytes are not well-formed UTF-8 or hold a NUL.
bool NaiveUtf8(const uint8_t* data, size_t size, size_t from, std::vector<uint16_t>& units) {
  // The loop moves on by a whole sequence at a time, so bytes[i] is always a lead byte. Units
  // already pushed stay in the vector when a later sequence is refused.
  for (size_t i = from; i < size;) {
    const uint8_t lead = data[i];
    size_t length = 0;
    uint32_t codePoint = 0;
    // The high bits of the lead give the length: 0xE4 & 0xF0 is 0xE0, so three bytes with 0x04 as
    // the first bits. A stray continuation byte such as 0x80 fits no pattern and ends the reading.
    if ((lead & 0x80) == 0) length = 1, codePoint = lead;
    else if ((lead & 0xE0) == 0xC0) length = 2, codePoint = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, codePoint = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, codePoint = lead & 0x07;
    else return false;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the file
    // is refused and never read past it.
    if (i + length > size) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
      codePoint = codePoint << 6 | (data[i + k] & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2F,
    // below the 0x80 that two bytes start at, so it is refused as overlong.
    static const uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint == 0 || codePoint < kShortest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      return false;
    if (codePoint >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair. 0x1F680 less 0x10000 is 0xF680, whose
      // upper bits 0x3D give 0xD83D and whose lower ten bits 0x280 give 0xDE80.
      units.push_back(static_cast<uint16_t>(0xD800 | ((codePoint - 0x10000) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 | ((codePoint - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(codePoint));
    }
    i += length;
  }
  return true;
}

// The text's units, or false when the file is in an encoding that is not
// read.
bool NaiveUnits(const uint8_t* data, size_t size, std::vector<uint16_t>& units) {
  auto startsWith = [&](std::initializer_list<uint8_t> mark) {
    return size >= mark.size() && std::equal(mark.begin(), mark.end(), data);
  };
  bool utf16 = false;
  size_t from = 0;
  if (startsWith({0xFF, 0xFE})) {
    utf16 = true, from = 2;
  } else if (startsWith({0xFE, 0xFF})) {
    return false;
  } else if (startsWith({0xEF, 0xBB, 0xBF})) {
    return NaiveUtf8(data, size, 3, units);
  } else {
    // Without a mark, one zero byte anywhere makes the file UTF-16LE, as ASCII characters have a
    // zero high byte there. An empty file has none and is read as UTF-8 with no units.
    utf16 = std::find(data, data + size, 0) != data + size;
  }
  if (!utf16) return NaiveUtf8(data, size, 0, units);
  // Stopping at i + 1 < size drops an odd last byte. Units are not validated, so lone surrogates
  // and NULs reach the lines in UTF-16, while NaiveUtf8 refuses both.
  for (size_t i = from; i + 1 < size; i += 2) units.push_back(static_cast<uint16_t>(data[i] | data[i + 1] << 8));
  return true;
}

std::vector<std::wstring> SplitLines(const std::vector<uint16_t>& units) {
  // Starts with one line, so text without a final LF keeps its last line and empty text gives a
  // single empty one.
  std::vector<std::wstring> lines(1);
  for (uint16_t unit : units) {
    if (unit == L'\n') {
      // Only LF ends a line. A CR is dropped wherever it stands, so "a\rb" reads as "ab".
      lines.emplace_back();
    } else if (unit != L'\r') {
      lines.back().push_back(static_cast<wchar_t>(unit));
    }
  }
  return lines;
}

std::wstring Trim(std::wstring text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.erase(text.begin());
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.pop_back();
  return text;
}

// The two key containers grow together: keyPositions gives each name's index in keys, which holds
// the value.
struct ExpectedSection {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> keys;  // first-appearance order
  std::map<std::wstring, size_t> keyPositions;
};

std::vector<ExpectedSection> ReadNaively(const std::vector<uint16_t>& units) {
  std::vector<ExpectedSection> sections;
  std::map<std::wstring, size_t> sectionPositions;
  // SIZE_MAX means that no section is open, and key lines are then dropped.
  size_t current = SIZE_MAX;
  for (const std::wstring& rawLine : SplitLines(units)) {
    // Only leading blanks go here, because blanks at the end of a value belong to it. A blank line
    // becomes empty, since substr would throw on npos.
    const size_t indent = rawLine.find_first_not_of(L" \t");
    const std::wstring line = indent == std::wstring::npos ? std::wstring() : rawLine.substr(indent);
    // The last bracket closes the name, so "[a]b]" names "a]b" and "[a] x=1" is a header whose
    // rest is ignored. "[]" has close at 1, is no header and leaves the current section open.
    const size_t close = line.rfind(L']');
    if (!line.empty() && line[0] == L'[' && close != std::wstring::npos && close >= 2) {
      const std::wstring name = Trim(line.substr(1, close - 1));
      auto inserted = sectionPositions.emplace(name, sections.size());
      if (inserted.second) sections.push_back(ExpectedSection{name, {}, {}});
      // A repeated header reopens its first section. "[ ]" trims to an empty name: it is recorded
      // as a section, but the keys after it are dropped.
      current = name.empty() ? SIZE_MAX : inserted.first->second;
      continue;
    }
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos || current == SIZE_MAX) continue;
    std::wstring value = line.substr(eq + 1);
    // The value is cut at its last '#' and not trimmed: "a=1#2#3" gives "1#2", and "key = value"
    // gives " value".
    const size_t hash = value.rfind(L'#');
    if (hash != std::wstring::npos) value.erase(hash);
    ExpectedSection& section = sections[current];
    auto inserted = section.keyPositions.emplace(Trim(line.substr(0, eq)), section.keys.size());
    if (inserted.second) section.keys.emplace_back(inserted.first->first, std::wstring());
    // A repeated key takes the new value but keeps its first position.
    section.keys[inserted.first->second].second = std::move(value);
  }
  return sections;
}

// The standard conversion, clamped to int32_t; the C library's wcstoll
// skips white space with iswspace like the document does.
int32_t ReferenceInt(const std::wstring& text) {
  // wcstoll saturates at the limits of long long, so a number of any length still clamps correctly
  // below. Text without leading digits, such as "abc", gives 0.
  const long long wide = std::wcstoll(text.c_str(), nullptr, 10);
  if (wide < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (wide > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(wide);
}

// A name no line can produce, since lines end at LF.
const std::wstring kUnwritableName = L"\n";

void CheckLookups(const IniDocument& document, const std::vector<ExpectedSection>& expected) {
  const OrderedMap<IniSection>& sections = document.Sections();
  KIV_FUZZ_CHECK(sections.Size() == expected.size(), "one section per distinct header name");
  KIV_FUZZ_CHECK(sections.index.size() == sections.items.size(), "every section is indexed once");
  for (size_t i = 0; i < expected.size(); ++i) {
    const IniSection& section = sections.items[i];
    const ExpectedSection& want = expected[i];
    KIV_FUZZ_CHECK(section.sectionName == want.name, "sections keep the order of first appearance");
    KIV_FUZZ_CHECK(sections.IndexOf(want.name) == static_cast<int32_t>(i), "the index maps a section name to its position");
    KIV_FUZZ_CHECK(section.keys.Size() == want.keys.size(), "one key per distinct key name");
    KIV_FUZZ_CHECK(section.keys.index.size() == section.keys.items.size(), "every key is indexed once");
    for (size_t k = 0; k < want.keys.size(); ++k) {
      const std::wstring& key = want.keys[k].first;
      const std::wstring& value = want.keys[k].second;
      KIV_FUZZ_CHECK(section.keys.items[k].keyName == key, "keys keep the order of first appearance");
      KIV_FUZZ_CHECK(section.keys.items[k].value == value, "a repeated key holds the last value");
      KIV_FUZZ_CHECK(section.keys.IndexOf(key) == static_cast<int32_t>(k), "the index maps a key to its position");
      // The default differs from the stored value by its "?", so a failed lookup cannot pass as a
      // found one.
      KIV_FUZZ_CHECK(document.GetString(want.name, key, value + L"?") == value, "GetString returns the stored value");
      const int32_t number = ParseDecimalInt32(value);
      KIV_FUZZ_CHECK(number == ReferenceInt(value), "the integer conversion is the standard decimal one");
      // Two different defaults are tried because the number may equal one of them: for "5",
      // returning the default would still be noticed with -5.
      KIV_FUZZ_CHECK(document.GetInt(want.name, key, -5) == number && document.GetInt(want.name, key, 5) == number,
                     "GetInt of a present key ignores the default");
    }
    KIV_FUZZ_CHECK(document.GetString(want.name, kUnwritableName, L"default") == L"default",
                   "a missing key gives the default");
    KIV_FUZZ_CHECK(document.GetInt(want.name, kUnwritableName, -77) == -77, "GetInt of a missing key gives the default");
  }
  KIV_FUZZ_CHECK(document.GetString(kUnwritableName, L"", L"default") == L"default", "a missing section gives the default");
}

// Section names and key names are distinct in the expected list, so at most one entry matches.
void CheckSwitch(const IniDocument& document, const std::vector<ExpectedSection>& expected) {
  const std::wstring section = kLocalPlatformSection;
  const std::wstring key = kLocalPlatformKey;
  const std::wstring* value = nullptr;
  for (const ExpectedSection& candidate : expected)
    if (candidate.name == section)
      for (const auto& entry : candidate.keys)
        if (entry.first == key) value = &entry.second;
  if (value == nullptr) {
    KIV_FUZZ_CHECK(document.GetInt(section, key, 0) == 0 && document.GetInt(section, key, 9) == 9,
                   "a missing switch gives the default exactly");
  } else {
    // A switch that is present but empty counts as 0, not as the default 9.
    KIV_FUZZ_CHECK(document.GetInt(section, key, 9) == ReferenceInt(*value), "the switch is its value's number");
  }
}

}  // namespace
}  // namespace fuzz
}  // namespace kiv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv::fuzz;
  kiv::IniDocument document;
  // Loading must replace earlier content. If this section survived, the section count would differ
  // from the expected one.
  document.SetValue(L"stale", L"key", L"gone after loading");
  const kiv::EncodingFound found = document.LoadFromBytes(data, size);
  std::vector<uint16_t> units;
  const bool read = NaiveUnits(data, size, units);
  KIV_FUZZ_CHECK(kiv::IsReadEncoding(found.encoding) == read, "the encodings read are UTF-16LE and UTF-8");
  if (!read) {
    KIV_FUZZ_CHECK(found.offset <= size, "the first byte that is not UTF-8 lies in the file");
    // The units read before the refusal are discarded, so a refused file must leave a document
    // without sections.
    units.clear();
  }
  const std::vector<ExpectedSection> expected = ReadNaively(units);
  CheckLookups(document, expected);
  CheckSwitch(document, expected);
  return 0;
}

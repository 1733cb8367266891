// Parses bytes as a settings document and checks the result against a
// second, deliberately naive reading of the same line rules: split into
// lines first, then classify each. Every parsed section and key is then
// looked up through GetString and GetInt, and so is the local platform
// switch.

#include <cstdint>
#include <cwchar>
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

std::vector<std::wstring> SplitLines(const uint8_t* data, size_t size) {
  size_t start = size >= 2 && data[0] == 0xFF && data[1] == 0xFE ? 2 : 0;
  std::vector<std::wstring> lines(1);
  for (size_t i = start; i + 1 < size; i += 2) {
    const wchar_t unit = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    if (unit == L'\n') {
      lines.emplace_back();
    } else if (unit != L'\r') {
      lines.back().push_back(unit);
    }
  }
  return lines;
}

struct ExpectedSection {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> keys;  // first-appearance order
  std::map<std::wstring, size_t> keyPositions;
};

std::vector<ExpectedSection> ReadNaively(const uint8_t* data, size_t size) {
  std::vector<ExpectedSection> sections;
  std::map<std::wstring, size_t> sectionPositions;
  size_t current = SIZE_MAX;
  for (const std::wstring& line : SplitLines(data, size)) {
    const size_t close = line.rfind(L']');
    if (!line.empty() && line[0] == L'[' && close != std::wstring::npos && close >= 2) {
      const std::wstring name = line.substr(1, close - 1);
      auto inserted = sectionPositions.emplace(name, sections.size());
      if (inserted.second) sections.push_back(ExpectedSection{name, {}, {}});
      current = inserted.first->second;
      continue;
    }
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos || current == SIZE_MAX) continue;
    std::wstring value = line.substr(eq + 1);
    const size_t hash = value.rfind(L'#');
    if (hash != std::wstring::npos) value.erase(hash);
    ExpectedSection& section = sections[current];
    auto inserted = section.keyPositions.emplace(line.substr(0, eq), section.keys.size());
    if (inserted.second) section.keys.emplace_back(inserted.first->first, std::wstring());
    section.keys[inserted.first->second].second = std::move(value);
  }
  return sections;
}

// The standard conversion, clamped to int32_t; the C library's wcstoll
// skips white space with iswspace like the document does.
int32_t ReferenceInt(const std::wstring& text) {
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
      KIV_FUZZ_CHECK(document.GetString(want.name, key, value + L"?") == value, "GetString returns the stored value");
      const int32_t number = ParseDecimalInt32(value);
      KIV_FUZZ_CHECK(number == ReferenceInt(value), "the integer conversion is the standard decimal one");
      KIV_FUZZ_CHECK(document.GetInt(want.name, key, -5) == number && document.GetInt(want.name, key, 5) == number,
                     "GetInt of a present key ignores the default");
    }
    KIV_FUZZ_CHECK(document.GetString(want.name, kUnwritableName, L"default") == L"default",
                   "a missing key gives the default");
    KIV_FUZZ_CHECK(document.GetInt(want.name, kUnwritableName, -77) == -77, "GetInt of a missing key gives the default");
  }
  KIV_FUZZ_CHECK(document.GetString(kUnwritableName, L"", L"default") == L"default", "a missing section gives the default");
}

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
    KIV_FUZZ_CHECK(document.GetInt(section, key, 9) == ReferenceInt(*value), "the switch is its value's number");
  }
}

}  // namespace
}  // namespace fuzz
}  // namespace kiv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv::fuzz;
  kiv::IniDocument document;
  document.SetValue(L"stale", L"key", L"gone after loading");
  KIV_FUZZ_CHECK(document.LoadFromBytes(data, size), "loading bytes always succeeds");
  const std::vector<ExpectedSection> expected = ReadNaively(data, size);
  CheckLookups(document, expected);
  CheckSwitch(document, expected);
  return 0;
}

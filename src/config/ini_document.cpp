#include "config/ini_document.h"

#include <cwctype>
#include <limits>

namespace kiv {
namespace {

constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr size_t kLineReserve = 1024;

// The 16-bit little-endian units of the bytes; an odd last byte is no unit.
class UnitReader {
 public:
  UnitReader(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {}

  bool Next(uint16_t& unit) {
    if (count_ - position_ < 2) return false;
    unit = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t count_;
  size_t position_ = 0;
};

}  // namespace

IniDocument::~IniDocument() = default;

bool IniDocument::LoadFromBytes(const uint8_t* bytes, size_t count) {
  Clear();
  UnitReader reader(bytes, bytes ? count : 0);
  uint16_t unit = 0;
  bool haveUnit = reader.Next(unit);
  if (haveUnit && unit == kByteOrderMark) haveUnit = reader.Next(unit);

  std::wstring currentSection;
  std::wstring line;
  line.reserve(kLineReserve);
  while (haveUnit) {
    line.clear();
    for (; haveUnit && unit != L'\n'; haveUnit = reader.Next(unit)) {
      if (unit != L'\r') line.push_back(static_cast<wchar_t>(unit));
    }
    if (haveUnit) haveUnit = reader.Next(unit);

    const size_t open = line.find(L'[');
    const size_t close = line.rfind(L']');
    const size_t eq = line.find(L'=');
    if (open == 0 && close != std::wstring::npos && close > 1) {
      currentSection = line.substr(1, close - 1);
      bool created = false;
      sections.FindOrAdd(currentSection, created);
      continue;
    }
    if (eq == std::wstring::npos || currentSection.empty()) continue;
    std::wstring value = line.substr(eq + 1);
    const size_t hash = value.rfind(L'#');
    if (hash != std::wstring::npos) value.resize(hash);
    SetValue(currentSection, line.substr(0, eq), value);
  }
  return true;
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
    if (magnitude > limit) {
      magnitude = limit;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace kiv

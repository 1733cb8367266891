#include "tools/settings_report.h"

#include <string>

#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "tools/report_text.h"

namespace kiv {
namespace {

// The name as a careless writer might spell it: spaces and tabs around it
// dropped, ASCII letters in lower case.
std::wstring Loosely(const std::wstring& name) {
  const size_t first = name.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = name.find_last_not_of(L" \t");
  return AsciiLower(name.substr(first, last - first + 1));
}

bool LooksLikeEightBitText(const uint8_t* bytes, size_t count) {
  // UTF-16LE text of ASCII characters has a zero in every odd byte; 8-bit
  // text has none.
  size_t oddBytes = 0;
  size_t zeroOddBytes = 0;
  for (size_t i = 1; i < count && i < 512; i += 2) {
    ++oddBytes;
    if (bytes[i] == 0) ++zeroOddBytes;
  }
  return oddBytes >= 4 && zeroOddBytes == 0;
}

}  // namespace

void ReportSettingsFile(const uint8_t* bytes, size_t count, std::wostream& out) {
  IniDocument document;
  document.LoadFromBytes(bytes, count);

  const bool byteOrderMark = count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  out << (byteOrderMark ? L"UTF-16LE with a byte order mark\n" : L"UTF-16LE without a byte order mark\n");
  if (count % 2 != 0) out << L"the odd last byte at offset " << Hex32(static_cast<uint32_t>(count - 1), 4)
                          << L" is ignored\n";
  if (!byteOrderMark && LooksLikeEightBitText(bytes, count)) {
    out << L"note: this looks like 8-bit text; the library reads UTF-16LE only, so it finds nothing here\n";
  }

  const std::wstring section = kLocalPlatformSection;
  const std::wstring key = kLocalPlatformKey;
  for (const IniSection& read : document.Sections().items) {
    out << L"[" << read.sectionName << L"]\n";
    for (const IniEntry& entry : read.keys.items) {
      out << L"  " << Quoted(entry.keyName) << L" = " << Quoted(entry.value) << L"\n";
      if (Loosely(read.sectionName) == Loosely(section) && Loosely(entry.keyName) == Loosely(key) &&
          (read.sectionName != section || entry.keyName != key)) {
        out << L"  note: not the switch: the library looks for the key " << Quoted(key) << L" in section "
            << Quoted(section) << L", matched exactly\n";
      }
    }
  }
  if (document.Sections().Size() == 0) out << L"no sections\n";

  const int32_t sectionIndex = document.Sections().IndexOf(section);
  const bool present = sectionIndex >= 0 && document.Sections().At(sectionIndex).keys.IndexOf(key) >= 0;
  const int32_t localPlatform = document.GetInt(section, key, 0);
  out << L"local platform switch [" << section << L"] " << key << L": ";
  if (!present) {
    out << L"not set, so 0";
  } else {
    out << Quoted(document.GetString(section, key, std::wstring())) << L" reads as " << localPlatform;
  }
  out << (localPlatform != 0 ? L": only the platform executable beside the library is used\n"
                             : L": the full search (use-Kiv file, installed packages, copy beside the library)\n");
}

}  // namespace kiv

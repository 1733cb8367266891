/*
 * Prints what IniDocument makes of a settings file's bytes: the encoding, then the sections with
 * their entries, then the local platform switch. A single parsed document feeds the listing and
 * the switch line, so both reflect the same reading. Problems become notes in the text and stop
 * nothing: an encoding the library does not read still goes through every later step.
 */
#include "tools/settings_report.h"

#include <string>

#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "config/settings_encoding.h"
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

}  // namespace

void ReportSettingsFile(const uint8_t* bytes, size_t count, std::wostream& out) {
  IniDocument document;
  const EncodingFound encoding = document.LoadFromBytes(bytes, count);

  std::wstring encodingName;
  AppendEncodingName(encodingName, encoding);
  out << encodingName << L"\n";
  if (!IsReadEncoding(encoding.encoding)) {
    out << L"note: the library reads UTF-16LE and UTF-8 only; it takes this file as absent, so every setting "
           L"takes its default\n";
  }
  const bool utf16 =
      encoding.encoding == SettingsEncoding::kUtf16LeWithMark || encoding.encoding == SettingsEncoding::kUtf16Le;
  // UTF-16 units take two bytes, so an odd count leaves half a unit at the end; with 7 bytes the
  // note names offset 6.
  if (utf16 && count % 2 != 0) {
    out << L"the odd last byte at offset " << Hex32(static_cast<uint32_t>(count - 1), 4) << L" is ignored\n";
  }

  const std::wstring section = kLocalPlatformSection;
  const std::wstring key = kLocalPlatformKey;
  for (const IniSection& read : document.Sections().items) {
    out << L"[" << read.sectionName << L"]\n";
    for (const IniEntry& entry : read.keys.items) {
      out << L"  " << Quoted(entry.keyName) << L" = " << Quoted(entry.value) << L"\n";
      // Both names must match loosely while at least one differs exactly, so neither the correct
      // key nor an unrelated one gets the note.
      if (Loosely(read.sectionName) == Loosely(section) && Loosely(entry.keyName) == Loosely(key) &&
          (read.sectionName != section || entry.keyName != key)) {
        out << L"  note: not the switch: the library looks for the key " << Quoted(key) << L" in section "
            << Quoted(section) << L", letter case and all\n";
      }
    }
  }
  if (document.Sections().Size() == 0) out << L"no sections\n";

  const int32_t sectionIndex = document.Sections().IndexOf(section);
  // At is reached only with a valid index. The separate test is needed because GetInt's default of
  // 0 looks the same as a stored 0.
  const bool present = sectionIndex >= 0 && document.Sections().At(sectionIndex).keys.IndexOf(key) >= 0;
  const int32_t localPlatform = document.GetInt(section, key, 0);
  out << L"local platform switch [" << section << L"] " << key << L": ";
  if (!present) {
    out << L"not set, so 0";
  } else {
    out << Quoted(document.GetString(section, key, std::wstring())) << L" reads as " << localPlatform;
  }
  // Any nonzero value turns the switch on, a negative one included.
  out << (localPlatform != 0 ? L": only the platform executable beside the library is used\n"
                             : L": the full search (use-Kiv file, installed packages, copy beside the library)\n");
}

}  // namespace kiv

/*
 * Feeds settings files, built byte by byte in memory, to the report and checks which phrases
 * appear in it. Each case lists texts that must be present and texts that must be absent, so both
 * a missing explanation and a needless note make it fail. The cases vary the encoding, the
 * spelling of the section and the value of the switch.
 */
#include "tools/settings_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kiv {
namespace {

// The settings file's encoding, UTF-16LE, optionally with its byte order
// mark.
std::vector<uint8_t> Utf16Le(const std::wstring& text, bool byteOrderMark = true) {
  std::vector<uint8_t> bytes;
  if (byteOrderMark) bytes = {0xFF, 0xFE};
  for (wchar_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
  }
  return bytes;
}

// Going through uint8_t keeps bytes above 0x7F intact even where char is signed: '\xE9' becomes
// 0xE9.
std::vector<uint8_t> EightBit(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Used for failure messages only; it keeps the text whole as long as it is ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(SettingsReportTest, ShowsTheSwitchAsTheLibraryReadsIt) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::wstring> present;
    std::vector<std::wstring> absent;
  };
  const std::wstring kNote = L"note: not the switch";
  // The expected offsets follow from the contents. In the ANSI case the two lines take 12 + 20
  // bytes and "; " two more, so 0xE9 stands at 34 = 0x22. In the odd-byte case the mark takes 2
  // bytes and the 29 characters 58, so the extra byte stands at 60 = 0x3C. The section name must
  // match in letter case, while spaces before '=' are dropped and one after it stays in the value
  // shown.
  const Case cases[] = {
      {"switch 1", Utf16Le(L"[Platform]\r\nUseLocalPlatform=1\r\n"),
       {L"with a byte order mark", L"[Platform]", L"\"UseLocalPlatform\" = \"1\"", L"reads as 1: only the platform"},
       {kNote}},
      {"no switch", Utf16Le(L"[Other]\nx=y\n", false),
       {L"without a byte order mark", L"[Other]", L"not set, so 0: the full search"},
       {kNote}},
      {"not a number reads as 0", Utf16Le(L"[Platform]\nUseLocalPlatform=yes\n"),
       {L"\"yes\" reads as 0: the full search"},
       {}},
      {"comment cut from the value", Utf16Le(L"[Platform]\nUseLocalPlatform=1#on\n"),
       {L"\"1\" reads as 1"},
       {}},
      {"spaces around the key", Utf16Le(L"[Platform]\nUseLocalPlatform = 1\n"),
       {L"\"UseLocalPlatform\" = \" 1\"", L"reads as 1"},
       {kNote}},
      {"section in other letter case", Utf16Le(L"[platform]\nUseLocalPlatform=1\n"), {kNote, L"not set, so 0"}, {}},
      {"ASCII text is UTF-8", EightBit("[Platform]\r\nUseLocalPlatform=1\r\n"),
       {L"UTF-8 without a byte order mark", L"reads as 1"},
       {L"note:"}},
      {"UTF-8 with a mark", EightBit("\xEF\xBB\xBF[Platform]\nUseLocalPlatform=1\n; \xC3\xA9t\xC3\xA9\n"),
       {L"UTF-8 with a byte order mark", L"reads as 1"},
       {L"note:"}},
      {"text in an ANSI code page", EightBit("[Platform]\r\nUseLocalPlatform=1\r\n; \xE9t\xE9\r\n"),
       {L"8-bit text that is not UTF-8 (byte 0xE9 at offset 0x22)", L"takes this file as absent", L"no sections",
        L"not set, so 0"},
       {}},
      {"odd last byte", [] {
         std::vector<uint8_t> bytes = Utf16Le(L"[Platform]\nUseLocalPlatform=1");
         bytes.push_back(0x0A);
         return bytes;
       }(),
       {L"odd last byte at offset 0x003C is ignored", L"reads as 1"},
       {}},
      {"empty file", {}, {L"no sections", L"not set, so 0"}, {L"note:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wostringstream out;
    // For the empty file the size is 0 and data() may be null, so the report must not read through
    // the pointer then.
    ReportSettingsFile(c.bytes.data(), c.bytes.size(), out);
    for (const std::wstring& text : c.present) {
      // The whole report is printed on failure, since a missing phrase alone does not tell what
      // was written instead.
      EXPECT_NE(out.str().find(text), std::wstring::npos) << "missing: " << Narrow(text) << "\nin:\n"
                                                          << Narrow(out.str());
    }
    for (const std::wstring& text : c.absent) {
      EXPECT_EQ(out.str().find(text), std::wstring::npos) << "unexpected: " << Narrow(text);
    }
  }
}

}  // namespace
}  // namespace kiv

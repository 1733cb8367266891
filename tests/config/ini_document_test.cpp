/*
 * Checks IniDocument from raw bytes to typed lookups, and the OrderedMap beneath it, which keeps
 * items in order beside a name index. Loading tests turn readable text into bytes with
 * Utf16LeBytes or Bytes, pass them to LoadFromBytes and flatten the result with ContentsOf.
 * Expected contents list names in order of first appearance, so order is compared along with
 * values. The GetString and GetInt tests skip parsing and fill the document through SetValue.
 * Table rows share no document, so one row cannot affect the next.
 */
#include "config/ini_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kiv {
namespace {

// The document as written: sections in order, each with its keys in order.
using Contents = std::vector<std::pair<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>>>;

// Also checks that every index maps each item's name to its position and
// holds nothing else, so lookups agree with the listing.
Contents ContentsOf(const IniDocument& doc) {
  Contents contents;
  const OrderedMap<IniSection>& sections = doc.Sections();
  // Equal sizes together with a correct IndexOf for each item rule out stale index entries and
  // duplicate names: two items of one name would share one index entry, which can match only one
  // of their positions.
  EXPECT_EQ(sections.index.size(), sections.items.size());
  for (size_t s = 0; s < sections.items.size(); ++s) {
    const IniSection& section = sections.items[s];
    EXPECT_EQ(sections.IndexOf(section.sectionName), static_cast<int32_t>(s)) << "section " << s;
    EXPECT_EQ(section.keys.index.size(), section.keys.items.size());
    std::vector<std::pair<std::wstring, std::wstring>> keys;
    for (size_t k = 0; k < section.keys.items.size(); ++k) {
      const IniEntry& entry = section.keys.items[k];
      EXPECT_EQ(section.keys.IndexOf(entry.keyName), static_cast<int32_t>(k)) << "key " << k;
      keys.emplace_back(entry.keyName, entry.value);
    }
    contents.emplace_back(section.sectionName, std::move(keys));
  }
  return contents;
}

// UTF-16LE bytes of text, one unit per character (all test texts are BMP).
std::vector<uint8_t> Utf16LeBytes(const std::wstring& text, bool withByteOrderMark = false) {
  std::vector<uint8_t> bytes;
  if (withByteOrderMark) bytes = {0xFF, 0xFE};
  for (wchar_t c : text) {
    const auto unit = static_cast<uint16_t>(c);
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// Starts from an empty document and drops the EncodingFound that LoadFromBytes returns, so tests
// using this helper compare contents only.
Contents LoadContents(const std::vector<uint8_t>& bytes) {
  IniDocument doc;
  doc.LoadFromBytes(bytes.data(), bytes.size());
  return ContentsOf(doc);
}

// Copies by the string's length, so an embedded NUL survives. Conversion to uint8_t is modulo 256,
// so '\xE9' arrives as 0xE9 even where char is signed.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

struct LineCase {
  const char* name;
  std::wstring text;
  Contents expected;
};

// The order of the rules decides ambiguous lines. A line that starts, after blanks, with [ and has
// a later ] with at least one character between them is a header, even with = behind it, as in
// "[a] x=1". Otherwise the first = splits a key line, so "[]k=1" gives the key "[]k". A line with
// neither is dropped.
TEST(IniDocumentTest, ClassifiesLinesByTheFirstRuleThatApplies) {
  // The # cut applies to the value after the split: "a=1#2#3" splits into a and "1#2#3", and the
  // last # goes with what follows it, leaving "1#2". "[  ]" counts as a header whose name trims to
  // empty; the k=1 below it is dropped rather than added to s. A repeated header or key reuses its
  // first position and takes the new value.
  const LineCase cases[] = {
      {"spaces around the key go, the value keeps them", L"[s]\nkey = value", {{L"s", {{L"key", L" value"}}}}},
      {"the switch as people write it", L"[Platform]\nUseLocalPlatform = 1",
       {{L"Platform", {{L"UseLocalPlatform", L" 1"}}}}},
      {"spaces inside a key stay", L"[s]\nmy key\t= 1", {{L"s", {{L"my key", L" 1"}}}}},
      {"indented key line", L"[s]\n  \tk=1", {{L"s", {{L"k", L"1"}}}}},
      {"value cut before the last #", L"[s]\na=1#2#3", {{L"s", {{L"a", L"1#2"}}}}},
      {"value of only # is cut to empty", L"[s]\na=#", {{L"s", {{L"a", L""}}}}},
      {"# before = is part of the key", L"[s]\n#name=1", {{L"s", {{L"#name", L"1"}}}}},
      {"comment without = ignored", L"[s]\n# comment", {{L"s", {}}}},
      {"empty key", L"[s]\n=v", {{L"s", {{L"", L"v"}}}}},
      {"empty value", L"[s]\nk=", {{L"s", {{L"k", L""}}}}},
      {"second = belongs to the value", L"[s]\nk=a=b", {{L"s", {{L"k", L"a=b"}}}}},
      {"[] is no header, keys stay in the previous section", L"[s]\n[]\nk=1", {{L"s", {{L"k", L"1"}}}}},
      {"[] with = is a key line", L"[s]\n[]k=1", {{L"s", {{L"[]k", L"1"}}}}},
      {"unclosed [ with = is a key line", L"[s]\n[x=1", {{L"s", {{L"[x", L"1"}}}}},
      {"name runs to the last ]", L"[a]b]", {{L"a]b", {}}}},
      {"one-character name", L"[]]", {{L"]", {}}}},
      {"text after the header ignored, = included", L"[a] x=1", {{L"a", {}}}},
      {"indented header", L"[s]\n \t[a]\nk=1", {{L"s", {}}, {L"a", {{L"k", L"1"}}}}},
      {"spaces around a section name go", L"[ a\t]\nk=1\n[a]\nj=2", {{L"a", {{L"k", L"1"}, {L"j", L"2"}}}}},
      {"a name of only spaces takes no keys", L"[s]\n[  ]\nk=1", {{L"s", {}}, {L"", {}}}},
      {"text before [ makes no header", L"[s]\nx [a]", {{L"s", {}}}},
      {"key line before the first header ignored", L"k=1\n[s]\nk2=2", {{L"s", {{L"k2", L"2"}}}}},
      {"repeated header continues its section", L"[s]\nk=1\n[t]\n[s]\nk=2", {{L"s", {{L"k", L"2"}}}, {L"t", {}}}},
      {"repeated key keeps its first position", L"[s]\na=1\nb=2\na=3", {{L"s", {{L"a", L"3"}, {L"b", L"2"}}}}},
      {"names are case-sensitive", L"[Main]\nk=1\n[main]\nk=2", {{L"Main", {{L"k", L"1"}}}, {L"main", {{L"k", L"2"}}}}},
      {"tabs and spaces trimmed from names, kept in values", L"[ s\t]\n\tk\t=\tv\t", {{L"s", {{L"k", L"\tv\t"}}}}},
      {"other white space is no blank", L"[s]\n\u00A0k\u3000=1", {{L"s", {{L"\u00A0k\u3000", L"1"}}}}},
      {"CR dropped inside a line", L"[s]\nk=a\rb\r", {{L"s", {{L"k", L"ab"}}}}},
      {"CR inside a header", L"[s\r]\nk=1", {{L"s", {{L"k", L"1"}}}}},
      {"non-ASCII names and values", L"[\u00C4\u4E2D]\n\u00DF=\u20AC", {{L"\u00C4\u4E2D", {{L"\u00DF", L"\u20AC"}}}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadContents(Utf16LeBytes(c.text)), c.expected);
  }
}

struct EncodingCase {
  const char* name;
  std::vector<uint8_t> bytes;
  Contents expected;
};

TEST(IniDocumentTest, LineEndsByteOrderMarkAndOddBytesReadAlike) {
  const Contents twoSections = {{L"s", {{L"a", L"1"}}}, {L"t", {{L"b", L"22"}}}};
  std::vector<uint8_t> oddByte = Utf16LeBytes(L"[s]\na=1\n[t]\nb=22");
  oddByte.push_back(0x41);
  // The final 3 is the bytes 33 00. Without the 00 only half a unit is left, so the value must
  // read 22, not 223.
  std::vector<uint8_t> lastUnitHalf = Utf16LeBytes(L"[s]\na=1\n[t]\nb=223");
  lastUnitHalf.pop_back();
  std::vector<uint8_t> bigEndian;
  for (wchar_t c : std::wstring(L"\uFEFF[s]\na=1")) {
    bigEndian.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
    bigEndian.push_back(static_cast<uint8_t>(c & 0xFF));
  }

  // In the row with two marks, Utf16LeBytes adds FF FE and the text brings its own U+FEFF. Only
  // the first is taken as a mark; the second stays as text before [, so that line is no header and
  // the key after it has no section.
  const EncodingCase cases[] = {
      {"LF", Utf16LeBytes(L"[s]\na=1\n[t]\nb=22\n"), twoSections},
      {"CRLF", Utf16LeBytes(L"[s]\r\na=1\r\n[t]\r\nb=22\r\n"), twoSections},
      {"no final LF", Utf16LeBytes(L"[s]\na=1\n[t]\nb=22"), twoSections},
      {"CRLF, no final LF", Utf16LeBytes(L"[s]\r\na=1\r\n[t]\r\nb=22"), twoSections},
      {"BOM, LF", Utf16LeBytes(L"[s]\na=1\n[t]\nb=22\n", true), twoSections},
      {"BOM, CRLF", Utf16LeBytes(L"[s]\r\na=1\r\n[t]\r\nb=22\r\n", true), twoSections},
      {"BOM, no final LF", Utf16LeBytes(L"[s]\na=1\n[t]\nb=22", true), twoSections},
      {"empty lines between", Utf16LeBytes(L"\n\n[s]\n\na=1\r\n\r\n[t]\nb=22\n\n"), twoSections},
      {"odd trailing byte ignored", oddByte, twoSections},
      {"half of the last unit ignored", lastUnitHalf, twoSections},
      {"only a second BOM is a character", Utf16LeBytes(L"\uFEFF[s]\na=1", true), {}},
      {"big-endian text matches nothing", bigEndian, {}},
      {"empty file", {}, {}},
      {"one byte", {0x5B}, {}},
      {"BOM only", {0xFF, 0xFE}, {}},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadContents(c.bytes), c.expected);
  }
}

// Editors save the file as UTF-8 (with or without a mark) as often as
// UTF-16; anything that is neither is not read at all, and the encoding
// found is told.
TEST(IniDocumentTest, ReadsUtf16AndUtf8AndNothingElse) {
  // badOffset counts from the first byte of the file, a mark included, and points at the start of
  // the bad sequence, not at the byte that breaks it. A null encodingName skips the check of the
  // wording.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    SettingsEncoding encoding;
    size_t badOffset;  // for the encodings that are not UTF-8
    Contents expected;
    const wchar_t* encodingName;
  };
  const Contents theSwitch = {{L"Platform", {{L"UseLocalPlatform", L"1"}}}};
  const std::string switchText = "[Platform]\r\nUseLocalPlatform=1\r\n";
  // In the ANSI row switchText is 12 + 20 = 32 bytes and "; caf" adds 5, so 0xE9 stands at 37,
  // printed as 0x25. In the NUL row 3 + 3 + 1 = 7 bytes come first, and the explicit length 11
  // keeps the NUL in the string. "[s]\nk=" is 6 bytes, so a sequence cut after two bytes is still
  // reported at 6. The four-byte character U+1F680 must arrive as the surrogate pair D83D DE80.
  const Case cases[] = {
      {"UTF-16LE with a mark", Utf16LeBytes(L"[Platform]\nUseLocalPlatform=1", true), SettingsEncoding::kUtf16LeWithMark,
       0, theSwitch, L"UTF-16LE with a byte order mark"},
      {"UTF-16LE without a mark", Utf16LeBytes(L"[Platform]\nUseLocalPlatform=1"), SettingsEncoding::kUtf16Le, 0,
       theSwitch, L"UTF-16LE without a byte order mark"},
      {"ASCII", Bytes(switchText), SettingsEncoding::kUtf8, 0, theSwitch, L"UTF-8 without a byte order mark"},
      {"UTF-8 with a mark", Bytes("\xEF\xBB\xBF" + switchText), SettingsEncoding::kUtf8WithMark, 0, theSwitch,
       L"UTF-8 with a byte order mark"},
      {"UTF-8 of two, three and four bytes",
       Bytes("[\xC3\x84\xE4\xB8\xAD]\n\xF0\x9F\x9A\x80=\xE2\x82\xAC\xEF\xBF\xBF"), SettingsEncoding::kUtf8, 0,
       {{L"\u00C4\u4E2D", {{std::wstring{wchar_t(0xD83D), wchar_t(0xDE80)}, L"\u20AC\uFFFF"}}}}, nullptr},
      {"empty file", {}, SettingsEncoding::kUtf8, 0, {}, nullptr},
      {"UTF-16BE with a mark", {0xFE, 0xFF, 0x00, 0x5B, 0x00, 0x73, 0x00, 0x5D}, SettingsEncoding::kUtf16Be, 0, {},
       L"UTF-16BE (byte order mark FE FF)"},
      {"ANSI text", Bytes(switchText + "; caf\xE9\r\n"), SettingsEncoding::kNotUtf8, switchText.size() + 5, {},
       L"8-bit text that is not UTF-8 (byte 0xE9 at offset 0x25)"},
      {"mark, then a NUL", Bytes(std::string("\xEF\xBB\xBF[s]\n\0k=1", 11)), SettingsEncoding::kNotUtf8AfterMark, 7,
       {}, L"a UTF-8 byte order mark, then bytes that are not UTF-8 (byte 0x0 at offset 0x7)"},
      {"mark, then ANSI text", Bytes("\xEF\xBB\xBF[s]\nk=\xE9"), SettingsEncoding::kNotUtf8AfterMark, 9, {}, nullptr},
      {"overlong form", Bytes("[s]\nk=\xC0\xAF"), SettingsEncoding::kNotUtf8, 6, {}, nullptr},
      {"overlong three-byte form", Bytes("[s]\nk=\xE0\x9F\xBF"), SettingsEncoding::kNotUtf8, 6, {}, nullptr},
      {"surrogate", Bytes("[s]\nk=\xED\xA0\x80"), SettingsEncoding::kNotUtf8, 6, {}, nullptr},
      {"above U+10FFFF", Bytes("[s]\nk=\xF4\x90\x80\x80"), SettingsEncoding::kNotUtf8, 6, {}, nullptr},
      {"lone continuation byte", Bytes("[s]\nk=\x80"), SettingsEncoding::kNotUtf8, 6, {}, nullptr},
      {"sequence cut by the end", Bytes("[s]\nk=\xE4\xB8"), SettingsEncoding::kNotUtf8, 6, {}, nullptr},
      {"sequence cut by ASCII", Bytes("[s]\nk=\xE4\xB8=\n"), SettingsEncoding::kNotUtf8, 6, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniDocument doc;
    // Gives the document something to lose: rows that expect no contents fail if a refused file
    // leaves this section behind.
    doc.SetValue(L"stale", L"k", L"1");
    const EncodingFound found = doc.LoadFromBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(found.encoding, c.encoding);
    // kUtf16Be is refused as well, but for its mark rather than for a bad byte, so it has no
    // offset to compare and is excluded separately below.
    const bool notUtf8 =
        c.encoding == SettingsEncoding::kNotUtf8 || c.encoding == SettingsEncoding::kNotUtf8AfterMark;
    if (notUtf8) {
      EXPECT_EQ(found.offset, c.badOffset);
      EXPECT_EQ(found.byte, c.bytes[c.badOffset]);
    }
    EXPECT_EQ(IsReadEncoding(found.encoding), !notUtf8 && c.encoding != SettingsEncoding::kUtf16Be);
    EXPECT_EQ(ContentsOf(doc), c.expected);
    if (c.encodingName != nullptr) {
      std::wstring name;
      AppendEncodingName(name, found);
      EXPECT_EQ(name, c.encodingName);
    }
  }
}

TEST(IniDocumentTest, LoadReplacesEverythingHeldBefore) {
  IniDocument doc;
  doc.SetValue(L"old", L"k", L"1");
  const std::vector<uint8_t> first = Utf16LeBytes(L"[s]\na=1");
  doc.LoadFromBytes(first.data(), first.size());
  const std::vector<uint8_t> second = Utf16LeBytes(L"[t]\nb=2");
  doc.LoadFromBytes(second.data(), second.size());
  EXPECT_EQ(ContentsOf(doc), (Contents{{L"t", {{L"b", L"2"}}}}));

  // A null pointer with size 0 is accepted as empty input and clears the document like any other
  // load.
  doc.LoadFromBytes(nullptr, 0);
  EXPECT_EQ(ContentsOf(doc), Contents{});
}

// A stored empty string is not a missing key, so it wins over the default. Lookups compare names
// exactly and do not trim: "k " finds nothing here, although loading the line "k =v" stores the
// key k.
TEST(IniDocumentTest, GetStringReturnsStoredValueEvenWhenEmptyElseTheDefault) {
  IniDocument doc;
  doc.SetValue(L"s", L"empty", L"");
  doc.SetValue(L"s", L"k", L"v");
  EXPECT_EQ(doc.GetString(L"s", L"empty", L"dflt"), L"");
  EXPECT_EQ(doc.GetString(L"s", L"k", L"dflt"), L"v");
  EXPECT_EQ(doc.GetString(L"s", L"K", L"dflt"), L"dflt");
  EXPECT_EQ(doc.GetString(L"s", L"k ", L"dflt"), L"dflt");
  EXPECT_EQ(doc.GetString(L"S", L"k", L"dflt"), L"dflt");
  EXPECT_EQ(doc.GetString(L"", L"k", L"dflt"), L"dflt");
}

struct IntCase {
  const wchar_t* value;
  int32_t expected;
};

// Conversion skips leading white space, takes at most one sign directly before the digits and
// stops at the first other character: "0x10" gives 0 from its leading 0, and "3 4" gives 3. A
// number past either end of int32_t becomes that end instead of wrapping.
TEST(IniDocumentTest, GetIntConvertsLikeTheCrtAndSaturates) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const IntCase cases[] = {
      {L"12abc", 12},
      {L"abc", 0},
      {L"", 0},
      {L" 7", 7},
      {L"\t\r\n\v\f 7", 7},
      {L"-3", -3},
      {L"+5", 5},
      {L"0x10", 0},
      {L"007", 7},
      {L"3 4", 3},
      {L"- 3", 0},
      {L"--3", 0},
      {L"+-3", 0},
      {L"7 ", 7},
      {L"2147483647", kMax},
      {L"2147483648", kMax},
      {L"99999999999999999999999", kMax},
      {L"-2147483648", kMin},
      {L"-2147483649", kMin},
      {L"-99999999999999999999999", kMin},
      {L"\uFF11", 0},  // a full-width digit is no decimal digit
  };
  for (const IntCase& c : cases) {
    IniDocument doc;
    doc.SetValue(L"s", L"k", c.value);
    // The default 42 is no row's expected result, so the rows with 0 show that a present but
    // non-numeric value does not fall back to the default.
    EXPECT_EQ(doc.GetInt(L"s", L"k", 42), c.expected) << "value \"" << c.value << "\"";
  }
}

TEST(IniDocumentTest, GetIntOfMissingSettingIsTheDefaultExactly) {
  IniDocument doc;
  doc.SetValue(L"s", L"k", L"1");
  for (int32_t dflt : {0, 42, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(doc.GetInt(L"s", L"missing", dflt), dflt) << "missing key, default " << dflt;
    EXPECT_EQ(doc.GetInt(L"missing", L"k", dflt), dflt) << "missing section, default " << dflt;
  }
}

struct Named {
  std::wstring name;
  int payload = 0;
};
// FindOrAdd is given only a name, yet the item it creates carries that name afterwards. This
// overload therefore returns a reference that can be written through, not a copy.
std::wstring& NameOf(Named& item) { return item.name; }

// FindOrAdd sets created when it adds an item and otherwise leaves it alone. One flag can thus
// pass through several calls and tell whether any of them added something, provided the caller
// clears it first.
TEST(OrderedMapTest, PositionsFollowFirstAppearanceAndCreatedIsOnlyEverSet) {
  OrderedMap<Named> map;
  bool created = false;
  EXPECT_EQ(map.FindOrAdd(L"b", created), 0);
  EXPECT_TRUE(created);
  map.At(0).payload = 7;

  created = false;
  EXPECT_EQ(map.FindOrAdd(L"a", created), 1);
  EXPECT_TRUE(created);

  created = true;
  EXPECT_EQ(map.FindOrAdd(L"b", created), 0);
  EXPECT_TRUE(created) << "an existing item leaves the flag alone";
  created = false;
  EXPECT_EQ(map.FindOrAdd(L"b", created), 0);
  EXPECT_FALSE(created);

  // The payload was set before a was added, so it also shows that neither growth nor the repeated
  // FindOrAdd reset the item.
  EXPECT_EQ(map.At(0).payload, 7);
  EXPECT_EQ(map.At(1).name, L"a");
  EXPECT_EQ(map.IndexOf(L"a"), 1);
  EXPECT_EQ(map.IndexOf(L"B"), -1);
  EXPECT_EQ(map.IndexOf(L""), -1);
}

// IndexOf answers -1 for an unknown name; handing that to At unchecked throws instead of reading
// outside the items. The const and non-const forms keep the same bounds.
TEST(OrderedMapTest, AtOutsideTheItemsThrowsOutOfRange) {
  OrderedMap<Named> map;
  EXPECT_THROW(map.At(0), std::out_of_range);
  bool created = false;
  map.FindOrAdd(L"x", created);
  const OrderedMap<Named>& constMap = map;
  for (int32_t position : {-1, 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    EXPECT_THROW(map.At(position), std::out_of_range) << "position " << position;
    EXPECT_THROW(constMap.At(position), std::out_of_range) << "position " << position;
  }
  EXPECT_NO_THROW(constMap.At(0));
}

}  // namespace
}  // namespace kiv

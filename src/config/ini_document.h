#pragma once
// An INI-like document of UTF-16LE or UTF-8 text, held in memory and looked
// up by section and key.
//
// File format:
//
//   bytes      UTF-16 little-endian or UTF-8, told apart as
//              config/settings_encoding.h describes; a file in any other
//              encoding is not read and leaves the document empty. UTF-16:
//              one 16-bit unit per character, an optional byte order mark
//              FF FE at the very start skipped, an odd last byte ignored
//              like the end of the file. UTF-8: an optional mark EF BB BF
//              skipped, each character becoming its UTF-16 units.
//   lines      end at LF (0x000A). CR (0x000D) is dropped wherever it
//              occurs. The last line needs no LF. Spaces and tabs at the
//              start of a line are skipped.
//   a line is, by the first rule that applies:
//     1. "[" first and its last "]" at least two characters after it: a
//        section header. The name is everything between that "[" and the
//        last "]", without the spaces and tabs at its ends; anything after
//        the last "]" is ignored. The section is registered even when no
//        key follows. A name that is empty once trimmed ("[ ]") takes no
//        keys, like the lines before the first header.
//     2. no "=": ignored (empty lines, comments).
//     3. "=" before any section header: ignored.
//     4. otherwise a key line: the key is everything before the first "=",
//        without the spaces and tabs at its ends, the value everything
//        after it, unchanged, cut before its LAST "#" when it holds one
//        ("a=1#2#3" stores "1#2").
//   Values are not trimmed (GetInt skips leading white space itself). No
//   quotes, escapes or continuation lines. A repeated header continues its
//   section; a repeated key replaces the value and keeps its position.
//   Names match exactly, by UTF-16 unit (case-sensitive).
//
// On a system whose wchar_t is wider than 16 bits each unit still becomes
// one wchar_t; surrogate pairs are not combined.

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file_read_state.h"
#include "config/settings_encoding.h"

namespace kiv {

// Items in the order their names first appeared, with a sorted index from
// name to position. Items are only appended, so a position stays valid until
// the whole map is cleared. Item must be found by NameOf(item) (ADL).
template <typename Item>
class OrderedMap {
 public:
  std::vector<Item> items;
  std::map<std::wstring, int32_t> index;

  // The position of the item named name, appended (with its other fields
  // empty) when missing. created is set to true when the item is new and
  // left alone otherwise.
  int32_t FindOrAdd(const std::wstring& name, bool& created) {
    auto found = index.find(name);
    if (found != index.end()) return found->second;
    created = true;
    items.emplace_back();
    NameOf(items.back()) = name;
    const int32_t position = static_cast<int32_t>(items.size() - 1);
    index.emplace(name, position);
    return position;
  }

  // The position of name, or -1.
  int32_t IndexOf(const std::wstring& name) const {
    auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
  }

  // Throws std::out_of_range for a position outside items.
  Item& At(int32_t position) { return items.at(CheckedPosition(position)); }
  const Item& At(int32_t position) const { return items.at(CheckedPosition(position)); }

  size_t Size() const noexcept { return items.size(); }
  void Clear() noexcept {
    items.clear();
    index.clear();
  }

 private:
  static size_t CheckedPosition(int32_t position) {
    if (position < 0) throw std::out_of_range("OrderedMap: negative position");
    return static_cast<size_t>(position);
  }
};

struct IniEntry {
  std::wstring keyName;
  std::wstring value;
};
inline std::wstring& NameOf(IniEntry& entry) { return entry.keyName; }

struct IniSection {
  std::wstring sectionName;
  OrderedMap<IniEntry> keys;
};
inline std::wstring& NameOf(IniSection& section) { return section.sectionName; }

// How loading a file ended: whether it was read (base/file_read_state.h)
// and, when it was, the encoding found.
struct IniLoadResult {
  FileReadOutcome file;
  EncodingFound encoding;
  // Read, and in an encoding the document reads.
  bool Usable() const { return file.state == FileReadState::kRead && IsReadEncoding(encoding.encoding); }
};

class IniDocument {
 public:
  IniDocument() = default;
  virtual ~IniDocument();

  // Replaces the content with the whole file's, of any size (ReadFileBytes,
  // which waits for a file in use). A file that cannot be read, or is in an
  // encoding that is not read, leaves the document empty; a read error
  // part-way keeps the lines read before it. Windows only
  // (ini_document_file.cpp).
  IniLoadResult Load(const std::wstring& path);
  // Replaces the content with that of the bytes (the whole file as stored)
  // and returns the encoding found; the document stays empty when that is
  // one that is not read.
  EncodingFound LoadFromBytes(const uint8_t* bytes, size_t count);

  void Clear() noexcept;

  // The stored value, even when empty, or null when the section or the key
  // is missing; valid until the document changes.
  const std::wstring* FindValue(const std::wstring& section, const std::wstring& key) const;

  // The stored value, even when empty; a copy of defaultValue when the
  // section or the key is missing.
  std::wstring GetString(const std::wstring& section, const std::wstring& key,
                         const std::wstring& defaultValue) const;

  // defaultValue when the section or the key is missing. Otherwise the
  // value's decimal number: leading white space (iswspace) skipped, one
  // optional sign, ASCII digits up to the first other character; no digits
  // gives 0, so a value that is present but not a number gives 0, not the
  // default. A number outside the int32_t range saturates to INT32_MIN or
  // INT32_MAX.
  int32_t GetInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue) const;

  // Creates the section and the key as needed and stores value.
  void SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);

  const OrderedMap<IniSection>& Sections() const noexcept { return sections; }

 protected:
  OrderedMap<IniSection> sections;

 private:
  class TextUnits;
  void ReadLines(TextUnits& units);
};

// The integer conversion of GetInt, for any text.
int32_t ParseDecimalInt32(const std::wstring& text);

// Inline: the library reads its one setting through FindValue, and a
// function defined in its object file is linked into the DLL whether it is
// called or not.
inline std::wstring IniDocument::GetString(const std::wstring& section, const std::wstring& key,
                                           const std::wstring& defaultValue) const {
  const std::wstring* value = FindValue(section, key);
  return value != nullptr ? *value : defaultValue;
}

inline int32_t IniDocument::GetInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue) const {
  // A missing setting gives the default exactly, as converting its decimal
  // text back would.
  const std::wstring* value = FindValue(section, key);
  return value != nullptr ? ParseDecimalInt32(*value) : defaultValue;
}

}  // namespace kiv

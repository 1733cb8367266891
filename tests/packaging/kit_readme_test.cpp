// The package's README against kivclient.h: the declarations its code
// blocks give for C (loading at run time), C#, Python and Delphi, the
// constants they spell out, and its table of result codes. A declaration
// that differs from the header in a name, a parameter, the calling
// convention or the result type would break the application that copies
// it, at run time and often only in one bitness.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kiv::test {
namespace {

// Binary mode keeps carriage returns, so callers that work by line have to cope with them. A file
// that can't be opened records a failure but doesn't stop the test; the caller then gets an empty
// text.
std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Text of nothing but whitespace gives "", which also keeps npos out of the length computed below.
// For "  ab " the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Parts come back trimmed. Empty text gives no parts, and a separator at the very end adds none,
// but two separators in a row give an empty part, which the parsers then report as not understood.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(Trimmed(part));
  return parts;
}

// A function's parameters as the header has them: true for an int32_t*,
// false for an int32_t.
using Parameters = std::vector<bool>;

// Turns the flags into readable text for failure messages: {false, true} becomes "(int32_t,
// int32_t*)", and no parameters become "()".
std::string Describe(const Parameters& parameters) {
  std::string text = "(";
  for (size_t i = 0; i < parameters.size(); ++i) text += (i ? ", " : "") + std::string(parameters[i] ? "int32_t*" : "int32_t");
  return text + ")";
}

struct Header {
  std::map<std::string, Parameters> prototypes;
  std::map<std::string, Parameters> pointerTypes;  // typedef name -> parameters
  std::map<std::string, uint32_t> codes;
  // Collected instead of failed on the spot, because the header is parsed once, inside whichever
  // test asks first. KitHeader's test is the one that reports them.
  std::vector<std::string> problems;
};

// "int32_t value1, int32_t* out1" or "void".
Parameters ParseCParameters(const std::string& list, const std::string& where, std::vector<std::string>& problems) {
  Parameters parameters;
  if (Trimmed(list) == "void" || Trimmed(list).empty()) return parameters;
  // The parameter name is optional and the star may stand next to the type or the name. Group 1
  // takes part only when there is a star, which is what makes the parameter a pointer.
  static const std::regex parameter(R"re(^int32_t\s*(\*)?\s*\w*$)re");
  for (const std::string& item : Split(list, ',')) {
    std::smatch m;
    if (std::regex_match(item, m, parameter)) {
      parameters.push_back(m[1].matched);
    } else {
      // A refused item adds no flag, so the list comes out shorter than the declaration as well as
      // being reported.
      problems.push_back(where + ": parameter '" + item + "' is not int32_t or int32_t*");
    }
  }
  return parameters;
}

Header ParseHeader() {
  Header header;
  std::string text = ReadText(KIV_TEST_PUBLIC_HEADER);
  // Block comments go first, so that a declaration quoted in one isn't taken for a real one. Each
  // becomes a single space, which keeps the words on either side apart, and a comment that never
  // closes removes the rest of the text.
  for (size_t open = text.find("/*"); open != std::string::npos; open = text.find("/*", open)) {
    const size_t close = text.find("*/", open + 2);
    text.replace(open, close == std::string::npos ? std::string::npos : close + 2 - open, " ");
  }
  // The three patterns differ in what surrounds the name: a prototype has the calling convention
  // macro straight before it, a pointer type has it with a star inside parentheses after typedef,
  // and a code is a #define of a cast value with exactly eight hexadecimal digits.
  static const std::regex prototype(R"re(KIVRESULT\s+KIVCLIENT_API\s+(\w+)\s*\(([^)]*)\)\s*;)re");
  static const std::regex pointerType(R"re(typedef\s+KIVRESULT\s*\(\s*KIVCLIENT_API\s*\*\s*(\w+)\s*\)\s*\(([^)]*)\)\s*;)re");
  static const std::regex code(R"re(#define\s+(CLIENT_[SE]_\w+)\s+\(\(KIVRESULT\)0x([0-9A-Fa-f]{8})\))re");
  for (std::sregex_iterator it(text.begin(), text.end(), prototype), end; it != end; ++it) {
    header.prototypes[(*it)[1]] = ParseCParameters((*it)[2], (*it)[1], header.problems);
  }
  for (std::sregex_iterator it(text.begin(), text.end(), pointerType), end; it != end; ++it) {
    header.pointerTypes[(*it)[1]] = ParseCParameters((*it)[2], (*it)[1], header.problems);
  }
  for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) {
    // The digits are captured without their 0x, hence the explicit base 16.
    header.codes[(*it)[1]] = static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16));
  }
  return header;
}

// Parsed on first use and kept for the whole run, so references and iterators into its maps stay
// valid between calls.
const Header& TheHeader() {
  static const Header header = ParseHeader();
  return header;
}

// One fenced block: the word after the opening fence and the lines between the fences, each ending
// in a plain newline.
struct CodeBlock {
  std::string language;
  std::string text;
};

std::vector<CodeBlock> CodeBlocks(const std::string& markdown) {
  std::vector<CodeBlock> blocks;
  std::istringstream in(markdown);
  std::string line;
  // Points into blocks, whose growth may move the elements. That is harmless because a block is
  // added only while this is null, and the pointer is taken again right after.
  CodeBlock* open = nullptr;
  while (std::getline(in, line)) {
    // The file was read in binary, so a README with Windows line ends still has its carriage
    // return here. Left in, it would reach the line patterns of the parsers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a fence at the very start of a line counts. The same test opens and closes, depending
    // on whether a block is open at that moment.
    if (line.rfind("```", 0) == 0) {
      if (open == nullptr) {
        blocks.push_back({Trimmed(line.substr(3)), ""});
        open = &blocks.back();
      } else {
        open = nullptr;
      }
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
  }
  // A missing closing fence would swallow the following prose and turn the next opening fence into
  // a closing one, so the blocks after it couldn't be relied on.
  EXPECT_EQ(open, nullptr) << "a code block of the README is not closed";
  return blocks;
}

const std::string& Readme() {
  static const std::string text = ReadText(KIV_TEST_KIT_README);
  return text;
}

// What one language's code blocks declare for the library's functions, and
// everything in them that breaks the contract.
struct Declarations {
  std::map<std::string, Parameters> functions;
  std::vector<std::string> problems;

  void Add(const std::string& name, const Parameters& parameters) {
    // One object gathers all blocks of a language, so this also catches a function declared in two
    // separate blocks. The later declaration replaces the earlier one.
    if (functions.count(name)) problems.push_back(name + " is declared twice");
    functions[name] = parameters;
  }
};

// C: each function pointer taken with GetProcAddress, under the header's
// pointer type of that function.
void ParseCLoading(const std::string& block, Declarations& out) {
  // Matches a line such as KivClientInitFn init = (KivClientInitFn)GetProcAddress(dll,
  // "ClientInit"), with an optional cast through void (*)(void) in between. The groups are the
  // variable's type, the cast's type and the exported name.
  static const std::regex resolved(
      R"re((\w+)\s+\w+\s*=\s*\((\w+)\)\s*(?:\(\s*void\s*\(\s*\*\s*\)\s*\(\s*void\s*\)\s*\)\s*)?GetProcAddress\s*\(\s*\w+\s*,\s*"(\w+)"\s*\))re");
  size_t matched = 0;
  for (std::sregex_iterator it(block.begin(), block.end(), resolved), end; it != end; ++it, ++matched) {
    const std::string declaredType = (*it)[1], castType = (*it)[2], name = (*it)[3];
    if (declaredType != castType) out.problems.push_back(name + ": a " + castType + " stored in a " + declaredType);
    // The type's name has to follow from the function's: ClientInit is taken as KivClientInitFn.
    // Otherwise a pointer type of another function could pass unnoticed whenever both have the
    // same parameters.
    if (castType != "Kiv" + name + "Fn") out.problems.push_back(name + ": taken as " + castType);
    const auto type = TheHeader().pointerTypes.find(castType);
    if (type == TheHeader().pointerTypes.end()) {
      out.problems.push_back(name + ": kivclient.h has no type " + castType);
    } else {
      // C code spells out no parameters at this point, so they are taken from the header's pointer
      // type. The later comparison with the prototype thus checks that the right type was used.
      out.Add(name, type->second);
    }
  }
  size_t calls = 0;
  // The pattern passes silently over a call written in another form. Counting the plain text of
  // the calls as well brings such a call to light.
  for (size_t at = block.find("GetProcAddress("); at != std::string::npos; at = block.find("GetProcAddress(", at + 1)) ++calls;
  if (calls != matched) out.problems.push_back(std::to_string(calls - matched) + " GetProcAddress calls without a pointer type of the header");
}

// C#: [DllImport("kivclient.dll", CallingConvention = CallingConvention.StdCall)]
// on a static extern returning int.
void ParseCSharp(const std::string& block, Declarations& out) {
  // The groups are the DLL, the remaining options as one text, the result type, the method name
  // and the parameter list. An attribute or declaration in any other form doesn't match and shows
  // up in the count at the end.
  static const std::regex import(
      R"re(\[DllImport\(\s*"([^"]*)"((?:\s*,\s*\w+\s*=\s*[\w.]+)*)\s*\)\]\s*(?:(?:public|internal|private)\s+)?static\s+extern\s+(\w+)\s+(\w+)\s*\(([^)]*)\)\s*;)re");
  static const std::regex parameter(R"re(^(?:(out|ref)\s+)?(\w+)\s+\w+$)re");
  size_t matched = 0;
  for (std::sregex_iterator it(block.begin(), block.end(), import), end; it != end; ++it, ++matched) {
    const std::string dll = (*it)[1], options = (*it)[2], result = (*it)[3], name = (*it)[4];
    // Imports from other DLLs are not held to the contract, but the loop still counts them as
    // matched, so the final count doesn't report them.
    if (dll != "kivclient.dll") continue;
    if (!std::regex_search(options, std::regex(R"re(CallingConvention\s*=\s*CallingConvention\.StdCall\b)re"))) {
      out.problems.push_back(name + ": not CallingConvention.StdCall (" + options + ")");
    }
    if (result != "int") out.problems.push_back(name + ": returns " + result + ", not int");
    Parameters parameters;
    const std::string list = Trimmed((*it)[5]);
    for (const std::string& item : list.empty() ? std::vector<std::string>{} : Split(list, ',')) {
      std::smatch m;
      if (!std::regex_match(item, m, parameter) || m[2] != "int") {
        out.problems.push_back(name + ": parameter '" + item + "' is not int, out int or ref int");
        continue;
      }
      // Both out and ref pass an address, so either one stands for int32_t*; a plain int is a
      // value.
      parameters.push_back(m[1].matched);
    }
    out.Add(name, parameters);
  }
  // Each static extern should have been matched above. A difference means a declaration whose
  // attribute is missing or has another form, and which was therefore never checked.
  static const std::regex anyExtern(R"re(\bstatic\s+extern\b)re");
  size_t externs = 0;
  for (std::sregex_iterator it(block.begin(), block.end(), anyExtern), end; it != end; ++it) ++externs;
  if (externs != matched) out.problems.push_back(std::to_string(externs - matched) + " static extern without a DllImport of that form");
}

// Python: ctypes.WinDLL, and argtypes and restype for every function.
void ParsePython(const std::string& block, Declarations& out) {
  // Takes the first assignment from a ctypes call, for example kiv =
  // ctypes.WinDLL("kivclient.dll"). The variable's name matters below, where only attributes set
  // on that variable are considered; without it there is nothing to check, hence the return.
  std::smatch loaded;
  if (!std::regex_search(block, loaded, std::regex(R"re((\w+)\s*=\s*ctypes\.(\w+)\((.*)\))re"))) {
    out.problems.push_back("no library loaded with ctypes");
    return;
  }
  const std::string library = loaded[1];
  // WinDLL calls with stdcall and CDLL with cdecl. The two differ in 32-bit processes, so the
  // wrong one can appear to work in 64-bit Python.
  if (loaded[2] != "WinDLL") out.problems.push_back("loaded with ctypes." + loaded[2].str() + ", not ctypes.WinDLL");
  if (loaded[3].str().find("\"kivclient.dll\"") == std::string::npos) out.problems.push_back("does not load kivclient.dll: " + loaded[3].str());
  if (std::regex_search(block, std::regex(R"re(\b(CDLL|cdll)\b)re"))) out.problems.push_back("uses CDLL");

  static const std::regex argtypes(R"re((\w+)\.(\w+)\.argtypes\s*=\s*\[([^\]]*)\])re");
  static const std::regex restype(R"re((\w+)\.(\w+)\.restype\s*=\s*([\w.]+))re");
  static const std::regex value(R"re(^(?:ctypes\.)?c_int32$)re");
  static const std::regex pointer(R"re(^(?:ctypes\.)?POINTER\(\s*(?:ctypes\.)?c_int32\s*\)$)re");
  // All result types are gathered before the argument types are read, so the block may set the two
  // in either order.
  std::set<std::string> withResult;
  for (std::sregex_iterator it(block.begin(), block.end(), restype), end; it != end; ++it) {
    if ((*it)[1] != library) continue;
    if (!std::regex_match((*it)[3].str(), value)) out.problems.push_back((*it)[2].str() + ": restype " + (*it)[3].str());
    // Recorded even when the type is wrong, so that one mistake isn't reported a second time as a
    // missing restype.
    withResult.insert((*it)[2]);
  }
  for (std::sregex_iterator it(block.begin(), block.end(), argtypes), end; it != end; ++it) {
    if ((*it)[1] != library) continue;
    const std::string name = (*it)[2];
    Parameters parameters;
    const std::string list = Trimmed((*it)[3]);
    for (const std::string& item : list.empty() ? std::vector<std::string>{} : Split(list, ',')) {
      if (std::regex_match(item, value)) {
        parameters.push_back(false);
      } else if (std::regex_match(item, pointer)) {
        parameters.push_back(true);
      } else {
        out.problems.push_back(name + ": argtype '" + item + "' is not c_int32 or POINTER(c_int32)");
      }
    }
    if (!withResult.count(name)) out.problems.push_back(name + ": no restype");
    // Only argtypes makes a function count as declared. One that sets nothing but restype is
    // reported later as not declared.
    out.Add(name, parameters);
  }
}

// Delphi: function Name(params): Integer; stdcall; external 'kivclient.dll'
// (or a constant holding that name).
void ParseDelphi(const std::string& block, Declarations& out) {
  // A declaration has to stand on one line. The parameter list may be absent, as Pascal allows,
  // and group 4 takes everything after the result type, which is where the directives are.
  static const std::regex function(R"re(^\s*function\s+(\w+)\s*(?:\(([^)]*)\))?\s*:\s*(\w+)\s*;(.*)$)re");
  // One group of parameters: an optional modifier, one or more names separated by commas, and the
  // type they share.
  static const std::regex group(R"re(^(?:(var|out|const)\s+)?([\w\s,]+?)\s*:\s*(\w+)$)re");
  // Pascal ignores letter case in identifiers, so the type names are matched without regard to it.
  static const std::regex integer(R"re(^(Integer|LongInt|Int32)$)re", std::regex::icase);
  static const std::regex integerPointer(R"re(^(PInteger|PLongInt|PInt32)$)re", std::regex::icase);
  std::istringstream lines(block);
  std::string line;
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, std::regex(R"re(^\s*function\b)re"))) continue;
    std::smatch m;
    if (!std::regex_match(line, m, function)) {
      out.problems.push_back("not understood: " + line);
      continue;
    }
    const std::string name = m[1];
    if (!std::regex_match(m[3].str(), integer)) out.problems.push_back(name + ": returns " + m[3].str());
    const std::vector<std::string> directives = Split(m[4], ';');
    bool stdcall = false;
    bool external = false;
    for (const std::string& directive : directives) {
      stdcall = stdcall || directive == "stdcall";
      std::smatch target;
      if (std::regex_match(directive, target, std::regex(R"re(^external\s+(.+)$)re"))) {
        const std::string dll = Trimmed(target[1]);
        // The target is either the quoted name itself or an identifier. For an identifier the same
        // block must also hold its definition, such as KivDll = 'kivclient.dll'; so a constant
        // defined in a different block isn't found.
        external = dll == "'kivclient.dll'" ||
                   std::regex_search(block, std::regex("\\b" + dll + R"re(\s*=\s*'kivclient\.dll'\s*;)re"));
      }
    }
    if (!stdcall) out.problems.push_back(name + ": not stdcall");
    if (!external) out.problems.push_back(name + ": not external in kivclient.dll");
    Parameters parameters;
    for (const std::string& item : m[2].matched ? Split(m[2], ';') : std::vector<std::string>{}) {
      std::smatch g;
      if (!std::regex_match(item, g, group)) {
        out.problems.push_back(name + ": parameters '" + item + "' not understood");
        continue;
      }
      // A const modifier counts as by value here; only var and out pass an address.
      const bool byReference = g[1] == "var" || g[1] == "out";
      bool pointer = false;
      if (std::regex_match(g[3].str(), integer)) {
        pointer = byReference;
      } else if (std::regex_match(g[3].str(), integerPointer) && !byReference) {
        pointer = true;
      } else {
        out.problems.push_back(name + ": parameters '" + item + "' are not 32-bit integers");
        continue;
      }
      // One flag for each name, not for each group: "value1, value2: Integer; out a, b: Integer"
      // gives {false, false, true, true}, the shape of ClientCommand1.
      for (const std::string& each : Split(g[2], ',')) {
        (void)each;
        parameters.push_back(pointer);
      }
    }
    out.Add(name, parameters);
  }
}

// Pins the header down first, because the README tests take it as their reference: an error in
// reading it would otherwise spread to them.
TEST(KitHeader, TheTenPrototypesHaveAPointerTypeEach) {
  const Header& header = TheHeader();
  EXPECT_TRUE(header.problems.empty()) << ::testing::PrintToString(header.problems);
  // Written out by hand on purpose of comparison: a pattern that missed a prototype, or a
  // prototype that changed, differs from this map.
  const std::map<std::string, Parameters> expected = {
      {"ClientInit", {}},
      {"ClientUninit", {}},
      {"ClientIsPlatformAlive", {true}},
      {"ClientCommand1", {false, false, true, true}},
      {"ClientCommand2", {true}},
      {"ClientCommand3", {}},
      {"ClientCommand4", {true}},
      {"ClientCommand5", {}},
      {"ClientCommand6", {true}},
      {"ClientCommand7", {}},
  };
  EXPECT_EQ(header.prototypes, expected);
  // Pointer types keyed by the function they belong to: KivClientInitFn is stored under
  // ClientInit.
  std::map<std::string, Parameters> byFunction;
  for (const auto& [type, parameters] : header.pointerTypes) {
    const std::regex named(R"re(^Kiv(\w+)Fn$)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(type, m, named)) << type;
    byFunction[m[1]] = parameters;
  }
  for (const auto& [name, parameters] : header.prototypes) {
    const auto type = byFunction.find(name);
    if (type == byFunction.end()) {
      ADD_FAILURE() << "no pointer type Kiv" << name << "Fn";
    } else {
      EXPECT_EQ(Describe(type->second), Describe(parameters)) << "Kiv" << name << "Fn";
    }
  }
  // The loop above finds a type for each prototype, so a larger size here can only come from a
  // type that belongs to no function.
  EXPECT_EQ(byFunction.size(), header.prototypes.size()) << "pointer types without a function";
}

TEST(KitReadme, EveryLanguageDeclaresTheTenFunctionsAsTheHeaderDoes) {
  struct Language {
    // The word after the opening fence, compared exactly, so a block marked with another spelling
    // of the language isn't found.
    const char* fence;
    std::function<void(const std::string&, Declarations&)> parse;
  };
  const Language languages[] = {
      {"c", ParseCLoading}, {"csharp", ParseCSharp}, {"python", ParsePython}, {"pascal", ParseDelphi}};
  const std::vector<CodeBlock> blocks = CodeBlocks(Readme());
  for (const Language& language : languages) {
    SCOPED_TRACE(std::string("```") + language.fence);
    // Shared by all blocks of the language, so the README may spread the functions over several
    // blocks.
    Declarations declarations;
    size_t found = 0;
    for (const CodeBlock& block : blocks) {
      if (block.language != language.fence) continue;
      ++found;
      language.parse(block.text, declarations);
    }
    // Without a block each function would be reported as missing, so the test ends here, before
    // the languages that follow.
    ASSERT_GT(found, 0u) << "the README has no such code block";
    EXPECT_TRUE(declarations.problems.empty()) << ::testing::PrintToString(declarations.problems);
    for (const auto& [name, parameters] : TheHeader().prototypes) {
      const auto declared = declarations.functions.find(name);
      if (declared == declarations.functions.end()) {
        ADD_FAILURE() << name << " is not declared";
      } else {
        EXPECT_EQ(Describe(declared->second), Describe(parameters)) << name;
      }
    }
    // The other direction: a misspelt or invented name would not show up when only the header's
    // functions are looked up.
    for (const auto& [name, parameters] : declarations.functions) {
      EXPECT_TRUE(TheHeader().prototypes.count(name)) << name << " is no function of kivclient.h";
    }
  }
}

// A line of any code block that names a result code and spells a 32-bit
// hexadecimal value (0xB47C700A, $B47C700A) gives that code's value.
TEST(KitReadme, ResultCodesSpelledInCodeAreTheHeadersOwn) {
  // The gap between name and value can't cross a line end and is as short as possible, so a name
  // is paired with the first eight-digit value after it on its line. A name without a value, as in
  // a plain comparison, isn't matched.
  static const std::regex named(R"re(\b(CLIENT_[SE]_\w+)\b[^\n]*?(?:0x|\$)([0-9A-Fa-f]{8})\b)re");
  size_t checked = 0;
  for (const CodeBlock& block : CodeBlocks(Readme())) {
    for (std::sregex_iterator it(block.text.begin(), block.text.end(), named), end; it != end; ++it, ++checked) {
      const auto code = TheHeader().codes.find((*it)[1]);
      if (code == TheHeader().codes.end()) {
        ADD_FAILURE() << "```" << block.language << ": " << (*it)[1] << " is no code of kivclient.h";
      } else {
        EXPECT_EQ(std::stoul((*it)[2], nullptr, 16), code->second) << "```" << block.language << ": " << (*it)[0];
      }
    }
  }
  // If the pattern stopped matching the README's style, the loop would check nothing and pass;
  // this makes that a failure.
  EXPECT_GT(checked, 0u);
}

TEST(KitReadme, TableOfResultCodesHoldsEveryCodeWithItsValues) {
  // The columns are the name, the hexadecimal value, the signed decimal and the unsigned decimal.
  // Lines that don't fit are skipped, so a badly formed row surfaces as a missing code in the
  // comparison at the end.
  static const std::regex row(
      R"re(^\|\s*`(CLIENT_\w+)`\s*\|\s*`0x([0-9A-Fa-f]{8})`\s*\|\s*(-?\d+)\s*\|\s*(\d+)\s*\|)re");
  std::map<std::string, uint32_t> table;
  std::istringstream lines(Readme());
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    const std::string name = m[1];
    const uint32_t hex = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
    // Both decimals must be the same 32 bits: 0xB47C700A is 3028054026 unsigned and 3028054026 -
    // 4294967296 = -1266913270 signed.
    EXPECT_EQ(static_cast<int32_t>(hex), std::stol(m[3])) << name << ": signed decimal";
    EXPECT_EQ(hex, std::stoul(m[4])) << name << ": unsigned decimal";
    EXPECT_FALSE(table.count(name)) << name << " has two rows";
    table[name] = hex;
  }
  // Comparing whole maps finds a missing row, a row for an unknown code and a wrong value all at
  // once.
  EXPECT_EQ(table, TheHeader().codes);
  // Guards the reading of the header: a code missed by the pattern would be absent from the map,
  // and a README lacking the same code would then agree with it.
  EXPECT_EQ(TheHeader().codes.size(), 6u) << "kivclient.h has a code the test does not know";
}

}  // namespace
}  // namespace kiv::test

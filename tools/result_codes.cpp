/*
 * Translates between result codes, their names and explanations for the user. LibraryResultCodes
 * holds the one table, which FindResultCode searches by value and ParseResultCode by name. Windows
 * errors go another way: ParseWindowsErrorCode reads text with the prefix, using the list from
 * KnownWindowsErrors for names. DescribeForeignCode and WindowsErrorHint word what can be said
 * about a code from its bits. Codes are handled as uint32_t throughout, so that signed and
 * hexadecimal spellings of one code compare equal.
 */
#include "tools/result_codes.h"

#include "base/decimal_text.h"
#include "base/windows_error.h"
#include "kivclient.h"
#include "tools/report_text.h"

namespace kiv {
namespace {

// Compared with the upper 16 bits only, to recognise a code that looks like the library's own but
// is not in the table.
constexpr uint32_t kLibraryCodePrefix = 0xB47C0000;
// HRESULT_FROM_WIN32: the failure bit and FACILITY_WIN32 above the number.
constexpr uint32_t kWin32HresultPrefix = 0x80070000;
// Windows error numbers fit in 16 bits; a larger positive code is none.
constexpr uint32_t kLargestWindowsError = 0xFFFF;

// Gives the code's bit pattern as an unsigned number, the form in which the table and the parsers
// keep codes.
uint32_t Bits(KIVRESULT result) { return static_cast<uint32_t>(result); }

// A number in decimal or with 0x in hexadecimal, 0 to 4294967295.
bool ParseUnsigned(const std::wstring& text, uint32_t& code) {
  uint64_t value = 0;
  // A bare "0x" is too short for this branch and fails as decimal text at the x.
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    // Ten characters are 0x and eight digits, the most a 32-bit code needs. Longer text is refused
    // even if the extra digits are leading zeros.
    if (text.size() > 10 || !ParseDigits(text.substr(2), 16, UINT32_MAX, value)) return false;
  } else if (!ParseDigits(text, 10, UINT32_MAX, value)) {
    return false;
  }
  // code is written only on success, so after a failure the callers can go on to try the text as a
  // name.
  code = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

const std::vector<ResultCodeInfo>& LibraryResultCodes() {
  // Built at the first call and kept until the program ends, which is why FindResultCode can
  // return a pointer into it. Each entry holds the code, its name, the meaning, a list of separate
  // causes (empty for most) and where to look next.
  static const std::vector<ResultCodeInfo> codes = {
      {Bits(CLIENT_S_OK), L"CLIENT_S_OK", L"success", {}, L""},
      {Bits(CLIENT_E_INVALIDARG), L"CLIENT_E_INVALIDARG",
       L"a result pointer that the function writes through is null; nothing else was done "
       L"(the same value as E_INVALIDARG)",
       {},
       L""},
      {Bits(CLIENT_E_NOT_INITIALIZED), L"CLIENT_E_NOT_INITIALIZED",
       L"ClientInit: the library could not create its channel to the platform (the call area and its "
       L"named objects); every later ClientInit fails the same way until the process has balanced every "
       L"ClientInit with ClientUninit",
       {},
       L"the trace (KIV_CLIENT_TRACE, docs/trace.md): its line \"session not-built reason=R error=E\" names "
       L"the object and the Windows error; kivctl error win32:E explains the error"},
      {Bits(CLIENT_E_READY_EVENT), L"CLIENT_E_READY_EVENT",
       L"ClientInit: the platform's ready event could not be created or opened", {},
       L"the trace: its line \"connect failed reason=ready-event error=E\" gives the Windows error; "
       L"kivctl error win32:E explains it"},
      {Bits(CLIENT_E_PLATFORM_NOT_READY), L"CLIENT_E_PLATFORM_NOT_READY",
       L"ClientInit: no platform became ready; the library gives up after at most three tries",
       {
           L"no platform path: the decision found no use-Kiv file path, installed package or copy beside the "
           L"library, so nothing is named or started and every ClientInit returns this at once "
           L"(trace: \"session not-built reason=no-platform-path\")",
           L"a start that failed: while the platform's mutex is absent each try starts the decided "
           L"executable; when Windows refuses (missing file, not a program, no access) the try ends at once, so "
           L"three failed starts return this within moments (trace: \"start ... result=failed error=E\")",
           L"a platform that died: the process ended before it was ready (the one the try started, or a "
           L"running one whose mutex went away) and no platform holds the mutex, which ends the try within a "
           L"second (trace: \"ready result=no-platform\"); the next try starts it again",
           L"a wait that failed: the system refused the wait itself, which ends the try at once (trace: "
           L"\"ready result=wait-failed\")",
           L"a platform that never became ready: it runs and holds its mutex (started by the library or "
           L"already running) but does not signal its ready event; it is waited for, never started twice, "
           L"and the try ends after 60 seconds (trace: \"ready result=timeout\")",
           L"each try's bound: three tries of up to 60 seconds of waiting each, so at most about three "
           L"minutes in all",
       },
       L"kivctl explain --dir <folder of kivclient.dll> shows which executable the library decides on and "
       L"why; then the trace (set KIV_CLIENT_TRACE to a full file path in the application's environment): "
       L"each try's \"start\" and \"ready\" lines say which of the ways above it was"},
      {Bits(CLIENT_E_CALL_FAILED), L"CLIENT_E_CALL_FAILED",
       L"the exchange with the platform failed: no working session (no ClientInit, or it failed), the "
       L"platform has gone, it refused the command, or its answer could not be read",
       {},
       L"the trace: the line \"call command=N failed reason=R\" says which (docs/trace.md lists the "
       L"reasons); a new ClientInit starts a platform that has gone"},
  };
  return codes;
}

const ResultCodeInfo* FindResultCode(uint32_t code) {
  for (const ResultCodeInfo& info : LibraryResultCodes()) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

bool ParseResultCode(const std::wstring& text, uint32_t& code) {
  uint64_t value = 0;
  // A leading minus settles the matter: the text is read as a signed decimal or refused, and never
  // tried as a name.
  if (!text.empty() && text[0] == L'-') {
    // The limit 2^31 is the size of the lowest 32-bit signed number, so "-2147483648" is accepted
    // and "-2147483649" is not.
    if (!ParseDigits(text.substr(1), 10, uint64_t{1} << 31, value)) return false;
    // Subtracting from 0u wraps in unsigned arithmetic and gives the two's complement bits:
    // "-2147024809" becomes 0x80070057.
    code = static_cast<uint32_t>(0u - static_cast<uint32_t>(value));
    return true;
  }
  // Numbers are tried before names. Any 32-bit number is accepted, whether the table has it or
  // not; only a name must be in the table.
  if (ParseUnsigned(text, code)) return true;
  const std::wstring lowered = AsciiLower(text);
  for (const ResultCodeInfo& info : LibraryResultCodes()) {
    if (AsciiLower(info.name) == lowered) {
      code = info.code;
      return true;
    }
  }
  return false;
}

bool HasWindowsErrorPrefix(const std::wstring& text) {
  const std::wstring prefix = kWindowsErrorPrefix;
  // Only the typed text is folded, so kWindowsErrorPrefix itself must be in lower case. substr
  // stops at the end of a shorter text, which then simply does not match.
  return AsciiLower(text.substr(0, prefix.size())) == prefix;
}

bool ParseWindowsErrorCode(const std::wstring& text, uint32_t& code) {
  if (!HasWindowsErrorPrefix(text)) return false;
  // The prefix test above guarantees that text is at least as long as the prefix, so this substr
  // cannot throw.
  const std::wstring rest = text.substr(std::wstring(kWindowsErrorPrefix).size());
  // A number after the prefix is taken as it stands, known or not. If it is no number, the names
  // are searched without regard to ASCII case.
  if (ParseUnsigned(rest, code)) return true;
  const std::wstring lowered = AsciiLower(rest);
  size_t count = 0;
  const WindowsErrorInfo* errors = KnownWindowsErrors(count);
  for (size_t i = 0; i < count; ++i) {
    if (AsciiLower(WidenAscii(errors[i].name)) == lowered) {
      code = errors[i].code;
      return true;
    }
  }
  return false;
}

// Does not search the table itself, so it suits only a code for which FindResultCode has returned
// null.
std::wstring DescribeForeignCode(uint32_t code) {
  std::wstring text = L"not a code of the library itself; the commands return the platform's own result "
                      L"unchanged, so this one comes from the platform";
  // The prefix case replaces the whole sentence, because "not a code of the library" alone would
  // puzzle a reader who sees the library's prefix.
  if ((code & 0xFFFF0000u) == kLibraryCodePrefix) {
    text = L"carries the library's prefix 0xB47C but is none of its codes; the commands return the "
           L"platform's own result unchanged, so this one comes from the platform";
  }
  // Follows the HRESULT rule that the top bit means failure: 0x80004005 is called a failure,
  // 0x00000001 a success.
  text += (code & 0x80000000u) != 0 ? L" (a failure: the top bit is set)" : L" (a success: the top bit is clear)";
  return text;
}

// Offers a second reading of a code as a Windows error. 0x80070005 has the HRESULT prefix, and its
// low 16 bits give error 5 as a statement; a plain 5 gives the same number, but worded with "if",
// since a small number need not be a Windows error.
std::wstring WindowsErrorHint(uint32_t code) {
  uint32_t number = code;
  std::wstring text;
  if ((code & 0xFFFF0000u) == kWin32HresultPrefix) {
    number = code & 0xFFFFu;
    text = L"in the HRESULT form of a Windows error this is Windows error ";
  } else if (code != 0 && code <= kLargestWindowsError) {
    text = L"if " + DecimalText(code) + L" is a Windows error number (the trace's error= fields, kivctl's "
                                         L"messages), it is ";
  } else {
    // Zero and codes above 0xFFFF without the HRESULT prefix have no such reading; the empty
    // string tells the caller that there is no hint.
    return std::wstring();
  }
  const char* name = WindowsErrorName(number);
  text += DecimalText(number);
  // The name is optional: for a number that WindowsErrorName does not know, the hint shows the
  // number alone.
  if (name != nullptr) text += L" (" + WidenAscii(name) + L")";
  text += L": kivctl error ";
  // Uses the same prefix constant that ParseWindowsErrorCode checks, so the suggested command is
  // one the parser accepts.
  text += kWindowsErrorPrefix;
  text += DecimalText(number);
  text += L" explains it";
  return text;
}

}  // namespace kiv

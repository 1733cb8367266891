// error: the name and meaning of a result code or a Windows error number.

#include "base/decimal_text.h"
#include "base/windows_error.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/report_text.h"
#include "tools/result_codes.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

// Goes from text to number to the library's own table, and falls back on the system's message text
// when the table has no entry. On that fallback the system's text goes to the output but the
// command still ends with EXIT_NOT_FOUND, so a script can tell the two cases apart.
int ExplainWindowsError(const std::wstring& text, ToolContext& context) {
  uint32_t code = 0;
  if (!ParseWindowsErrorCode(text, code)) {
    return Fail(context, EXIT_BAD_ARGUMENTS,
                Quoted(text) + L" is no Windows error: give win32: and a decimal number, 0x and hexadecimal "
                               L"digits, or a name such as ERROR_DIRECTORY");
  }
  // Built from the parsed number, so 0x10B and ERROR_DIRECTORY both show up as 267.
  const std::wstring label = kWindowsErrorPrefix + DecimalText(code);
  const WindowsErrorInfo* info = FindWindowsError(code);
  if (info == nullptr) {
    context.out << label << L": not a Windows error the library is known to meet; the system says: "
                << ErrorText(code) << L"\n";
    context.out.flush();
    return Fail(context, EXIT_NOT_FOUND, label + L" is not a Windows error the library meets");
  }
  context.out << label << L" " << WidenAscii(info->name) << L"\n  " << WidenAscii(info->meaning)
              << L"\n  when the library meets it: " << WidenAscii(info->whenMet) << L"\n";
  return EXIT_OK;
}

}  // namespace

int RunErrorCommand(const ParsedArgs& args, ToolContext& context) {
  const std::wstring text = args.positionals[0];
  // The prefix has to be tested first, because a bare number is read as a result code: "win32:5"
  // asks about Windows error 5, "5" about result code 5.
  if (HasWindowsErrorPrefix(text)) return ExplainWindowsError(text, context);
  uint32_t code = 0;
  if (!ParseResultCode(text, code)) {
    return Fail(context, EXIT_BAD_ARGUMENTS,
                Quoted(text) + L" is no result code: give 0x and hexadecimal digits, a decimal number or a name "
                               L"(or win32: and a Windows error number)");
  }
  const ResultCodeInfo* info = FindResultCode(code);
  if (info == nullptr) {
    context.out << Hex32(code, 8) << L": " << DescribeForeignCode(code) << L"\n";
    // A code from elsewhere may still have a hint to a Windows error; an empty hint prints no
    // line.
    const std::wstring hint = WindowsErrorHint(code);
    if (!hint.empty()) context.out << L"  " << hint << L"\n";
    context.out.flush();
    return Fail(context, EXIT_NOT_FOUND, Hex32(code, 8) + L" is not a result code of the library");
  }
  context.out << Hex32(code, 8) << L" " << info->name << L"\n  " << info->meaning << L"\n";
  // Causes and the first check are optional in the table; an empty one loses its heading too.
  if (!info->causes.empty()) {
    context.out << L"  every way to get it:\n";
    for (const std::wstring& cause : info->causes) context.out << L"  - " << cause << L"\n";
  }
  if (!info->firstCheck.empty()) context.out << L"  check first: " << info->firstCheck << L"\n";
  return EXIT_OK;
}

}  // namespace kiv

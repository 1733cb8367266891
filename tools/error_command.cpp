// error: the name and meaning of a result code.

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/report_text.h"
#include "tools/result_codes.h"

namespace kiv {

int RunErrorCommand(const ParsedArgs& args, ToolContext& context) {
  const std::wstring text = args.positionals[0];
  uint32_t code = 0;
  if (!ParseResultCode(text, code)) {
    return Fail(context, EXIT_BAD_ARGUMENTS,
                Quoted(text) + L" is no result code: give 0x and hexadecimal digits, a decimal number or a name");
  }
  const ResultCodeInfo* info = FindResultCode(code);
  if (info == nullptr) {
    context.out << Hex32(code, 8) << L": " << DescribeForeignCode(code) << L"\n";
    context.out.flush();
    return Fail(context, EXIT_NOT_FOUND, Hex32(code, 8) + L" is not a result code of the library");
  }
  context.out << Hex32(code, 8) << L" " << info->name << L"\n  " << info->meaning << L"\n";
  return EXIT_OK;
}

}  // namespace kiv

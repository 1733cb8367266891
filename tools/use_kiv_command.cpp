// use-kiv show and use-kiv write.

#include <vector>

#include "base/canonical_path.h"
#include "base/decimal_text.h"
#include "base/path_form.h"
#include "base/path_helpers.h"
#include "config/use_kiv_file.h"
#include "format/value_stream.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/report_text.h"
#include "tools/tool_support.h"

namespace kiv {

// Fails only when the file cannot be loaded or decoded. What the stored path points to changes the
// printed line but not the exit code, so a script must read the output to learn that the target is
// missing.
int RunUseKivShowCommand(const ParsedArgs& args, ToolContext& context) {
  const std::wstring path = args.positionals[0];
  std::vector<uint8_t> bytes;
  const int loaded = LoadDataFileForReading(path, bytes, context);
  if (loaded != EXIT_OK) return loaded;

  const DataFileView view = LibraryDataFileView();
  std::string storedAnsi;
  if (DecodeUseKivFile(bytes.data(), static_cast<uint32_t>(bytes.size()), storedAnsi) !=
      DataFileResult::kComplete) {
    // The bytes are still reported piece by piece to help find the damage, and the flush pushes
    // that report out before Fail is called.
    ReportUseKivFile(bytes.data(), static_cast<uint32_t>(bytes.size()), view, context.out);
    context.out.flush();
    return Fail(context, EXIT_UNREADABLE_INPUT,
                path + L" does not decode as a use-Kiv file; the library treats it as absent");
  }
  const std::wstring storedPath = view.toWide(storedAnsi);
  const std::wstring canonical = LookUpDataFilePath(view, storedPath);
  context.out << L"stored path: " << Quoted(storedPath) << L"\n";
  // The form is tested before the lookup result, so a path that is not fully qualified gets this
  // line whatever canonical holds.
  if (!IsFullyQualifiedFilePath(storedPath)) {
    context.out << L"not a fully qualified path of one file: the library counts it as missing\n";
  } else if (canonical.empty()) {
    // From here on an empty canonical means the lookup found no file. The next comparison is
    // exact, so a difference in letter case alone also prints the canonical spelling.
    context.out << L"does not exist\n";
  } else if (canonical != storedPath) {
    context.out << L"exists as " << Quoted(canonical) << L"\n";
  } else {
    context.out << L"exists\n";
  }
  return EXIT_OK;
}

// Every check runs before ReplaceFileContents, the one step that touches the file, so the refusals
// above it can truthfully say that nothing was written. Keep new checks above that call.
int RunUseKivWriteCommand(const ParsedArgs& args, ToolContext& context) {
  const std::wstring file = args.positionals[0];
  const std::wstring givenPath = args.positionals[1];
  if (givenPath.empty()) return Fail(context, EXIT_BAD_ARGUMENTS, L"PATH is empty");
  size_t tooLong = 0;
  // Called only for tooLong; the returned path is dropped. This must come before StorablePath,
  // whose empty result cannot tell an overlong path from a malformed one.
  FullNormalPath(givenPath, &tooLong);
  if (tooLong != 0) {
    return Fail(context, EXIT_REFUSED_WRITE,
                L"PATH is too long (" + DecimalText(static_cast<int64_t>(tooLong)) +
                    L" characters, more than the system takes); nothing was written");
  }
  const std::wstring platformPath = StorablePath(givenPath);
  if (platformPath.empty()) return Fail(context, EXIT_BAD_ARGUMENTS, NotStorableMessage(L"PATH", givenPath));
  if (KindOfPath(file) == PathKind::kDirectory) {
    return Fail(context, EXIT_REFUSED_WRITE, file + L" is a directory; nothing was written");
  }
  std::string storedPath;
  // The file holds the path as ANSI bytes, so a character outside the code page would be replaced
  // and name a different file.
  if (!ToAnsiExactly(platformPath, storedPath)) {
    return Fail(context, EXIT_REFUSED_WRITE,
                Quoted(platformPath) + L" has characters that " + AnsiCodePageDescription() +
                    L" cannot hold, so the library would read another path; nothing was written");
  }
  std::vector<uint8_t> bytes;
  try {
    // A path that does not fit makes the encoder throw StreamError, caught here while the old file
    // is still untouched.
    bytes = EncodeUseKivFile(storedPath);
  } catch (const StreamError& e) {
    (void)e;
    return Fail(context, EXIT_REFUSED_WRITE, L"PATH is too long for a use-Kiv file of 65,536 bytes; nothing was written");
  }
  std::wstring error;
  if (!ReplaceFileContents(file, bytes, context.replaceFile, error)) {
    return Fail(context, EXIT_REFUSED_WRITE, error + L"; the file is as it was");
  }
  context.out << L"wrote " << file << L": stored path " << Quoted(platformPath) << L"\n";
  // A missing platform file only earns a warning, after the write and with EXIT_OK, so a pin can
  // be set before the platform is put in place.
  if (!IsExistingFile(platformPath)) {
    context.err << L"kivctl: warning: " << Quoted(platformPath)
                << L" does not exist now; the library passes over the pin until it does\n";
  }
  return EXIT_OK;
}

}  // namespace kiv

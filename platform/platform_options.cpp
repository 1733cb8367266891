/*
 * Turns the options text and the command line into the settings that a platform process runs with.
 * ParsePlatformOptions cuts the text at semicolons and hands each trimmed item to ApplyItem, which
 * tries the trace path first, then the per-command table, then the process-wide names. The number
 * parsers underneath accept a whole string or refuse it. The first refusal stops the parse and
 * leaves a message in error.
 */
#include "platform/platform_options.h"

#include <functional>

#include "config/fixed_names.h"

namespace kiv::platform {
namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::wstring Trim(const std::wstring& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsSpace(s[begin])) ++begin;
  while (end > begin && IsSpace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Digits only, decimal or "0x" hexadecimal; no sign, no spaces.
bool ParseMagnitude(const std::wstring& text, uint64_t limit, uint64_t& value) {
  size_t pos = 0;
  unsigned base = 10;
  // A bare "0x" is too short to count as hexadecimal and fails below, because 'x' is no decimal
  // digit.
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    base = 16;
    pos = 2;
  }
  if (pos == text.size()) return false;
  uint64_t v = 0;
  for (; pos < text.size(); ++pos) {
    wchar_t c = text[pos];
    unsigned digit;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<unsigned>(c - L'0');
    } else if (base == 16 && c >= L'a' && c <= L'f') {
      digit = static_cast<unsigned>(c - L'a' + 10);
    } else if (base == 16 && c >= L'A' && c <= L'F') {
      digit = static_cast<unsigned>(c - L'A' + 10);
    } else {
      return false;
    }
    // v is at most limit before this step, and the callers' limits fit in 32 bits, so the product
    // cannot wrap in 64 bits before the check below sees it.
    v = v * base + digit;
    if (v > limit) return false;
  }
  value = v;
  return true;
}

bool ParseUInt32(const std::wstring& text, uint32_t& value) {
  uint64_t v;
  if (!ParseMagnitude(text, 0xFFFFFFFFull, v)) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Decimal from INT32_MIN to INT32_MAX, or hexadecimal bits up to 0xFFFFFFFF
// (so an HRESULT can be written as it is usually printed).
bool ParseInt32(const std::wstring& text, int32_t& value) {
  if (!text.empty() && text[0] == L'-') {
    uint64_t magnitude;
    // The prefix would sit at index 2 here, so "-0x10" is refused before ParseMagnitude could
    // accept its "0x10".
    if (text.size() > 2 && (text[2] == L'x' || text[2] == L'X')) return false;
    if (!ParseMagnitude(text.substr(1), 0x80000000ull, magnitude)) return false;
    // The magnitude may be 2147483648, which has no int32_t form, so the sign is applied in 64
    // bits before narrowing.
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    return true;
  }
  bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  uint64_t v;
  if (!ParseMagnitude(text, hex ? 0xFFFFFFFFull : 0x7FFFFFFFull, v)) return false;
  // "0x80070057" keeps its bits and becomes -2147024809, while the decimal 2147483648 is over the
  // limit and refused.
  value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// The number that stands for never is refused here. ParseUInt32 has stored it by then, so a caller
// must not use value after false.
bool ParseMs(const std::wstring& text, uint32_t& value) {
  return ParseUInt32(text, value) && value != kNeverMs;
}

bool ParseMsOrNever(const std::wstring& text, uint32_t& value) {
  if (text == L"never") {
    value = kNeverMs;
    return true;
  }
  return ParseMs(text, value);
}

enum class ValueKind { kFlag, kValue };

struct PerCommandItem {
  const wchar_t* name;
  ValueKind kind;
  // Stores the parsed value into one command's behaviour; false when the
  // value text is not acceptable.
  std::function<bool(const std::wstring& value, CommandBehaviour& behaviour)> apply;
};

// The options that can be set for a single command. Flag entries ignore the text they are given
// and return the true they assign, so they cannot fail; ApplyItem checks the kind before it calls
// apply.
const std::vector<PerCommandItem>& PerCommandItems() {
  static const std::vector<PerCommandItem> items = {
      {L"answer-delay-ms", ValueKind::kValue,
       [](const std::wstring& v, CommandBehaviour& b) { return ParseMs(v, b.answerDelayMs); }},
      {L"status", ValueKind::kValue,
       [](const std::wstring& v, CommandBehaviour& b) {
         int32_t s;
         if (!ParseInt32(v, s)) return false;
         b.status = s;
         return true;
       }},
      {L"result", ValueKind::kValue,
       [](const std::wstring& v, CommandBehaviour& b) {
         int32_t r;
         if (!ParseInt32(v, r)) return false;
         b.result = r;
         return true;
       }},
      {L"few-values", ValueKind::kFlag, [](const std::wstring&, CommandBehaviour& b) { return b.fewValues = true; }},
      {L"data-size", ValueKind::kValue,
       [](const std::wstring& v, CommandBehaviour& b) {
         uint32_t n;
         if (!ParseUInt32(v, n)) return false;
         b.dataSize = n;
         return true;
       }},
      {L"garbage", ValueKind::kFlag, [](const std::wstring&, CommandBehaviour& b) { return b.garbage = true; }},
      {L"exit-during-call", ValueKind::kFlag,
       [](const std::wstring&, CommandBehaviour& b) { return b.exitDuringCall = true; }},
  };
  return items;
}

// Sets known so that the caller can tell a bad value from an unknown name, as both return false.
// The flag lines assign after the hasValue test, so "never-ready=1" changes nothing.
bool ApplyProcessItem(const std::wstring& name, bool hasValue, const std::wstring& value, PlatformOptions& options,
                      bool& known) {
  known = true;
  if (name == L"never-ready") return !hasValue && (options.neverReady = true);
  if (name == L"exit-at-start") return !hasValue && (options.exitAtStart = true);
  if (name == L"ready-delay-ms") return hasValue && ParseMs(value, options.readyDelayMs);
  if (name == L"start-delay-ms") return hasValue && ParseMs(value, options.startDelayMs);
  if (name == L"leave-delay-ms") return hasValue && ParseMs(value, options.leaveDelayMs);
  if (name == L"idle-exit-ms") return hasValue && ParseMsOrNever(value, options.idleExitMs);
  if (name == L"first-client-ms") return hasValue && ParseMsOrNever(value, options.firstClientMs);
  if (name == L"check-interval-ms") {
    uint32_t ms;
    if (!hasValue || !ParseMs(value, ms) || ms == 0) return false;
    options.checkIntervalMs = ms;
    return true;
  }
  known = false;
  return false;
}

bool ApplyItem(const std::wstring& item, PlatformOptions& options, std::wstring& error) {
  const std::wstring kTrace = L"trace=";
  // Taken before the item is split, so the path may contain '@' and '='; it cannot contain ';',
  // which has already ended the item.
  if (item.compare(0, kTrace.size(), kTrace) == 0) {
    options.tracePath = item.substr(kTrace.size());
    if (options.tracePath.empty()) {
      error = L"trace needs a file path";
      return false;
    }
    return true;
  }

  std::wstring head = item;
  std::optional<int32_t> command;
  // "status=5@3" gives command 3 and leaves "status=5" in head for the split at '='.
  size_t at = item.rfind(L'@');
  if (at != std::wstring::npos) {
    std::wstring number = item.substr(at + 1);
    uint32_t n;
    if (!ParseUInt32(number, n) || n >= static_cast<uint32_t>(kCommandCount)) {
      error = L"\"" + item + L"\": the command after '@' must be 0 to 7";
      return false;
    }
    command = static_cast<int32_t>(n);
    head = item.substr(0, at);
  }
  size_t eq = head.find(L'=');
  bool hasValue = eq != std::wstring::npos;
  std::wstring name = hasValue ? head.substr(0, eq) : head;
  std::wstring value = hasValue ? head.substr(eq + 1) : std::wstring();

  for (const PerCommandItem& known : PerCommandItems()) {
    if (name != known.name) continue;
    if (hasValue != (known.kind == ValueKind::kValue)) {
      error = L"\"" + item + (hasValue ? L"\": takes no value" : L"\": needs a value");
      return false;
    }
    // Without '@' the option goes to command 1 and up; command 0, the registration, changes only
    // when named with "@0".
    int32_t first = command ? *command : 1;
    int32_t last = command ? *command : kCommandCount - 1;
    for (int32_t c = first; c <= last; ++c) {
      if (!known.apply(value, options.commands[static_cast<size_t>(c)])) {
        error = L"\"" + item + L"\": bad value";
        return false;
      }
    }
    return true;
  }

  bool known = false;
  if (command) {
    // Called to learn known: the item is refused either way, so whatever this stores in options
    // must not be used.
    ApplyProcessItem(name, hasValue, value, options, known);
    error = known ? L"\"" + item + L"\": applies to the whole process and takes no '@'"
                  : L"\"" + item + L"\": unknown option";
    return false;
  }
  if (ApplyProcessItem(name, hasValue, value, options, known)) return true;
  error = known ? L"\"" + item + L"\": bad or missing value" : L"\"" + item + L"\": unknown option";
  return false;
}

}  // namespace

bool ParsePlatformOptions(const std::wstring& text, PlatformOptions& options, std::wstring& error) {
  // Items apply in order onto fresh defaults, so a later one wins: "result=5;result=7@2" gives 7
  // for command 2 and 5 for the others from 1 up, while the reverse order gives 5 for them all.
  options = PlatformOptions();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring item = Trim(text.substr(start, end - start));
    if (!item.empty() && !ApplyItem(item, options, error)) return false;
    start = end + 1;
  }
  return true;
}

bool ParsePlatformArguments(const std::vector<std::wstring>& args, StartedBy& startedBy, std::wstring& error) {
  if (args.empty()) {
    startedBy = StartedBy::kHand;
    return true;
  }
  if (args.size() == 1 && args[0] == kPlatformStartParameter) {
    startedBy = StartedBy::kClient;
    return true;
  }
  // Reports the first unknown argument; when there is none, the start parameter was repeated, and
  // the message after the loop applies.
  for (const std::wstring& arg : args) {
    if (arg != kPlatformStartParameter) {
      error = L"unknown argument \"" + arg + L"\"; the only argument accepted is " + kPlatformStartParameter;
      return false;
    }
  }
  error = std::wstring(L"the argument ") + kPlatformStartParameter + L" may be given only once";
  return false;
}

}  // namespace kiv::platform

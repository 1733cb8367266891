/*
 * Builds the text of the trace lines and does no output itself. Each line formatter starts with
 * Head, which supplies the time, event and pid, then appends its own fields and the newline. Time
 * and pid are passed in, so a line depends on the arguments alone. Wide text goes through ToUtf8,
 * which settles the code points before AppendUtf8 encodes them.
 */
#include "platform/trace_format.h"

#include <cstdio>

namespace kiv::platform {
namespace {

// An empty list gives an empty string, so FormatRequestLine writes "none" for missing outputs
// itself.
std::string JoinValues(const std::vector<int32_t>& values) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) s += ',';
    s += std::to_string(values[i]);
  }
  return s;
}

std::string Head(const std::string& time, const char* event, uint32_t pid) {
  return time + " " + event + " pid=" + std::to_string(pid);
}

const char* RefusalName(Refusal refusal) {
  switch (refusal) {
    case Refusal::kTooLarge: return "too-large";
    case Refusal::kUndecodable: return "undecodable";
    case Refusal::kUnknownCommand: return "unknown-command";
    case Refusal::kNone: break;
  }
  return "none";
}

// Expects a code point that ToUtf8 has already limited to 0x10FFFF, without surrogates. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string FormatTraceTime(const TraceTime& t) {
  // A stamp with a four-digit year takes 24 characters and the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return buf;
}

std::string FormatStartLine(const std::string& time, uint32_t pid, StartedBy by, const std::wstring& optionsText) {
  std::string options = ToUtf8(optionsText);
  // Replacing single bytes is harmless after the conversion, since every byte of a multi-byte
  // UTF-8 sequence is 0x80 or above.
  for (char& c : options) {
    if (c == '\n' || c == '\r') c = ' ';  // one event, one line
  }
  return Head(time, "start", pid) + (by == StartedBy::kClient ? " by=client" : " by=hand") + " options=" + options +
         "\n";
}

std::string FormatRequestLine(const std::string& time, uint32_t pid, const RequestOutcome& o) {
  std::string line = Head(time, "request", pid) + " command=" + std::to_string(o.command) +
                     " size=" + std::to_string(o.requestSize);
  if (o.refusal != Refusal::kNone) {
    line += std::string(" refused=") + RefusalName(o.refusal);
  } else {
    line += " inputs=" + JoinValues(o.inputs);
    // No answer will be written in this case, so the line ends without status or size.
    if (o.exitWithoutAnswer) return line + " exit\n";
  }
  line += " status=" + std::to_string(o.status) + " answer-size=" + std::to_string(o.answerSize);
  if (o.refusal == Refusal::kNone) {
    // Garbage wins over the outputs, which may still have been computed but are not sent. "none"
    // appears after a negative status, or when few-values removes a command's only output.
    line += " outputs=" + (o.garbage ? std::string("garbage") : o.outputs.empty() ? "none" : JoinValues(o.outputs));
    if (o.delayMs != 0) line += " delay-ms=" + std::to_string(o.delayMs);
  }
  return line + "\n";
}

std::string FormatReadyLine(const std::string& time, uint32_t pid, uint64_t performanceCount) {
  return Head(time, "ready", pid) + " qpc=" + std::to_string(performanceCount) + "\n";
}

std::string FormatDropLine(const std::string& time, uint32_t pid, uint32_t clientPid) {
  return Head(time, "drop", pid) + " client=" + std::to_string(clientPid) + "\n";
}

std::string FormatExitLine(const std::string& time, uint32_t pid, int exitCode, const char* reason) {
  return Head(time, "exit", pid) + " code=" + std::to_string(exitCode) + " reason=" + reason + "\n";
}

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = static_cast<uint32_t>(text[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
      uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // increment skips the low half just used.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // Catches a surrogate left without its partner. The unit after a lone high one was not
    // consumed and is converted on its own.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace kiv::platform

#pragma once
// Lines of the reference platform's trace file. UTF-8, one event per line,
// each ended by "\n"; fields are separated by one space:
//
//   TIME start pid=P by=client|hand options=TEXT
//   TIME ready pid=P qpc=Q
//   TIME request pid=P command=C size=S inputs=V[,V] status=X answer-size=N
//        outputs=V[,V]|none|garbage [delay-ms=D]
//   TIME request pid=P command=C size=S inputs=V[,V] exit
//   TIME request pid=P command=C size=S refused=too-large|undecodable|
//        unknown-command status=X answer-size=0
//   TIME drop pid=P client=Q
//   TIME exit pid=P code=E reason=R
//
// (a request is one line; it is wrapped here only). TIME is UTC as
// YYYY-MM-DDTHH:MM:SS.mmmZ; P is the platform's own process id, Q a client's.
// Every value is a signed decimal 32-bit integer except size, answer-size
// and the ids, which are unsigned. options= holds KIV_PLATFORM_OPTIONS as
// given (possibly empty, possibly with spaces) and ends the line. A request
// line is written when the request has been read and its answer decided,
// before any delay and before the answer is signalled. A ready line is
// written each time the ready event is set, just after setting it; Q is the
// QueryPerformanceCounter value taken just before, which every process of
// one machine can compare with its own readings.

#include <cstdint>
#include <string>

#include "platform/platform_options.h"
#include "platform/request_handler.h"

namespace kiv::platform {

struct TraceTime {
  int year, month, day, hour, minute, second, millisecond;
};

std::string FormatTraceTime(const TraceTime& time);
std::string FormatStartLine(const std::string& time, uint32_t pid, StartedBy by, const std::wstring& optionsText);
std::string FormatRequestLine(const std::string& time, uint32_t pid, const RequestOutcome& outcome);
std::string FormatReadyLine(const std::string& time, uint32_t pid, uint64_t performanceCount);
std::string FormatDropLine(const std::string& time, uint32_t pid, uint32_t clientPid);
std::string FormatExitLine(const std::string& time, uint32_t pid, int exitCode, const char* reason);

// UTF-16 (or, where wchar_t is 32 bits wide, UTF-32) to UTF-8; an unpaired
// surrogate becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);

}  // namespace kiv::platform

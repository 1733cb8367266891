// kiv-sample: what a host application does with the client library. It loads
// kivclient.dll from its own folder at run time (no import library), takes a
// connection, asks whether the platform runs, makes each of the seven calls
// and lets the connection go, printing every result with its round-trip
// time.
//
// Exit code: 0 when ClientInit and every call succeeded, 1 when one of them
// failed, 2 when the library could not be loaded or lacks an export; the last
// line says why.

#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/module_path.h"
#include "base/path_helpers.h"
#include "kivclient.h"
#include "sample/client_library.h"

namespace kiv {
namespace {

using NoArgFn = ClientLibrary::NoArgFn;
using ValueOutFn = ClientLibrary::ValueOutFn;

const char* ResultName(KIVRESULT result) {
  switch (result) {
    case CLIENT_S_OK: return "S_OK";
    case CLIENT_E_INVALIDARG: return "E_INVALIDARG";
    case CLIENT_E_NOT_INITIALIZED: return "CLIENT_E_NOT_INITIALIZED";
    case CLIENT_E_READY_EVENT: return "CLIENT_E_READY_EVENT";
    case CLIENT_E_PLATFORM_NOT_READY: return "CLIENT_E_PLATFORM_NOT_READY";
    case CLIENT_E_CALL_FAILED: return "CLIENT_E_CALL_FAILED";
    default: return nullptr;
  }
}

std::string DescribeResult(KIVRESULT result) {
  char text[64];
  const char* name = ResultName(result);
  std::snprintf(text, sizeof text, "0x%08" PRIX32 "%s%s", static_cast<uint32_t>(result), name ? " " : "",
                name ? name : "");
  return text;
}

class RoundTripClock {
 public:
  RoundTripClock() { ::QueryPerformanceFrequency(&frequency_); }

  // Runs call and returns its result; microseconds receives how long it took.
  template <typename Call>
  KIVRESULT Time(Call&& call, int64_t& microseconds) const {
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    KIVRESULT result = call();
    ::QueryPerformanceCounter(&end);
    microseconds = (end.QuadPart - start.QuadPart) * 1000000 / frequency_.QuadPart;
    return result;
  }

 private:
  LARGE_INTEGER frequency_;
};

// Remembers the first failed call so that the last line can name it.
class Outcome {
 public:
  // detail lists what the call handed back; it is printed after the result.
  void Report(const std::string& call, const std::string& detail, KIVRESULT result, int64_t microseconds) {
    std::printf("%s -> %s%s (%" PRId64 " us)\n", call.c_str(), DescribeResult(result).c_str(), detail.c_str(),
                microseconds);
    if (result < 0) Fail(call + " returned " + DescribeResult(result));
  }
  void Fail(const std::string& reason) {
    if (firstFailure_.empty()) firstFailure_ = reason;
  }
  bool Failed() const { return !firstFailure_.empty(); }
  const std::string& Reason() const { return firstFailure_; }

 private:
  std::string firstFailure_;
};

std::string Field(const char* name, int32_t value) {
  return std::string(" ") + name + "=" + std::to_string(value);
}

int RunSample() {
  const std::wstring dllPath = GetDirOfPath(GetModulePath(nullptr).c_str()) + L"kivclient.dll";
  ClientLibrary library;
  std::string error;
  if (!LoadClientLibrary(dllPath, library, error)) {
    std::printf("kiv-sample: failed: %ls: %s\n", dllPath.c_str(), error.c_str());
    return 2;
  }

  RoundTripClock clock;
  Outcome outcome;
  int64_t us = 0;

  KIVRESULT result = clock.Time([&] { return library.ClientInit(); }, us);
  outcome.Report("ClientInit", "", result, us);
  if (result >= 0) {
    int32_t alive = -1;
    result = clock.Time([&] { return library.ClientIsPlatformAlive(&alive); }, us);
    outcome.Report("ClientIsPlatformAlive", Field("alive", alive), result, us);
    if (result >= 0 && alive != 1) outcome.Fail("the platform is not alive after ClientInit");

    const int32_t value1 = 7;
    const int32_t value2 = 5;
    int32_t out1 = 0;
    int32_t out2 = 0;
    result = clock.Time([&] { return library.ClientCommand1(value1, value2, &out1, &out2); }, us);
    outcome.Report("ClientCommand1(" + std::to_string(value1) + ", " + std::to_string(value2) + ")",
                   Field("out1", out1) + Field("out2", out2), result, us);

    const auto callWithValue = [&](const char* name, ValueOutFn call) {
      int32_t valueOut = 0;
      KIVRESULT r = clock.Time([&] { return call(&valueOut); }, us);
      outcome.Report(name, Field("valueOut", valueOut), r, us);
    };
    const auto callPlain = [&](const char* name, NoArgFn call) {
      KIVRESULT r = clock.Time([&] { return call(); }, us);
      outcome.Report(name, "", r, us);
    };
    callWithValue("ClientCommand2", library.ClientCommand2);
    callPlain("ClientCommand3", library.ClientCommand3);
    callWithValue("ClientCommand4", library.ClientCommand4);
    callPlain("ClientCommand5", library.ClientCommand5);
    callWithValue("ClientCommand6", library.ClientCommand6);
    callPlain("ClientCommand7", library.ClientCommand7);
  }

  // Every ClientInit is balanced, whatever it returned.
  result = clock.Time([&] { return library.ClientUninit(); }, us);
  outcome.Report("ClientUninit", "", result, us);

  if (outcome.Failed()) {
    std::printf("kiv-sample: failed: %s\n", outcome.Reason().c_str());
    return 1;
  }
  std::printf("kiv-sample: ClientInit and all calls succeeded\n");
  return 0;
}

}  // namespace
}  // namespace kiv

int main() {
  int exitCode = kiv::RunSample();
  std::fflush(stdout);
  return exitCode;
}

#pragma once
// The protocol's exchange as a client without the library makes it: the
// call lock taken by hand around the bare client's write, reset, set, wait
// and read. It opens the session's objects by the names formed from the
// platform path, so it shares the call area of the library's session with
// that path, and the call lock keeps its exchanges and the library's apart
// (on any number of threads).

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "harness/bare_client.h"

namespace kiv::bench {

class BareCaller {
 public:
  explicit BareCaller(const std::wstring& platformPath);

  // The channel objects and the call lock are open.
  bool ok() const { return client_.ok() && static_cast<bool>(callLock_); }

  // True when the exchange was answered with status 0 and exactly outputs.
  bool Call(int32_t command, const std::vector<int32_t>& inputs, const std::vector<int32_t>& outputs,
            DWORD timeoutMs = 15000);
  // Command 3 for this process, which answers 0 only once the library has
  // registered the process: a bare client whose names differ from the
  // library's gets no such answer.
  bool CallCommand3(DWORD timeoutMs = 15000) { return Call(3, command3Inputs_, command3Outputs_, timeoutMs); }

 private:
  test::BareClient client_;
  UniqueHandle callLock_;
  const std::vector<int32_t> command3Inputs_;
  const std::vector<int32_t> command3Outputs_ = {0};
};

}  // namespace kiv::bench

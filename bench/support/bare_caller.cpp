/*
 * Makes one exchange over the bare client while holding the call lock, and accepts it only when
 * the answer, status and values all match.
 */
#include "bench/support/bare_caller.h"

#include "format/object_names.h"

namespace kiv::bench {

// OpenMutexW opens an existing lock and never creates one, so ok() is false when none has this
// name.
BareCaller::BareCaller(const std::wstring& platformPath)
    : client_(platformPath),
      callLock_(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, MakeCallLockName(platformPath).c_str())),
      command3Inputs_{static_cast<int32_t>(::GetCurrentProcessId())} {}

bool BareCaller::Call(int32_t command, const std::vector<int32_t>& inputs, const std::vector<int32_t>& outputs,
                      DWORD timeoutMs) {
  ::WaitForSingleObject(callLock_.get(), INFINITE);
  const test::BareClient::Answer answer = client_.Call(command, inputs, timeoutMs);
  ::ReleaseMutex(callLock_.get());
  return answer.answered && answer.status == 0 && answer.values == outputs;
}

}  // namespace kiv::bench

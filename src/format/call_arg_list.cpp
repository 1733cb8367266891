#include "format/call_arg_list.h"

#include "format/value_stream.h"

namespace kiv {

void CallArgList::Add(uint16_t typeCode, void* valuePtr) { args_.push_back(CallArg{typeCode, valuePtr}); }

bool CallArgList::Encode(void* buffer, uint32_t& size) const {
  try {
    ValueStream in_stream(buffer, size, STREAM_WRITE);
    for (const CallArg& it : args_) in_stream.WriteArg(it);
    size = in_stream.BytesUsed();
    return true;
  } catch (const StreamError& e) {
    (void)e;
    return false;
  }
}

bool CallArgList::Decode(const void* buffer, uint32_t size) const {
  try {
    ValueStream out_stream(buffer, size);
    for (const CallArg& it : args_) out_stream.ReadArg(it);
    return true;
  } catch (const StreamError& e) {
    (void)e;
    return false;
  }
}

}  // namespace kiv

/*
 * Passes the listed variables through a ValueStream in the order they were added and turns a
 * StreamError into false. No type codes are written, so the reading list must match the writing
 * list entry by entry.
 */
#include "format/call_arg_list.h"

#include "format/value_stream.h"

namespace kiv {

void CallArgList::Add(uint16_t typeCode, void* valuePtr) { args_.push_back(CallArg{typeCode, valuePtr}); }

bool CallArgList::Encode(void* buffer, uint32_t& size) const {
  try {
    ValueStream writer(buffer, size, STREAM_WRITE);
    for (const CallArg& it : args_) writer.WriteArg(it);
    size = writer.BytesUsed();
    return true;
  } catch (const StreamError& e) {
    (void)e;
    return false;
  }
}

bool CallArgList::Decode(const void* buffer, uint32_t size) const {
  try {
    ValueStream reader(buffer, size);
    for (const CallArg& it : args_) reader.ReadArg(it);
    return true;
  } catch (const StreamError& e) {
    (void)e;
    return false;
  }
}

}  // namespace kiv

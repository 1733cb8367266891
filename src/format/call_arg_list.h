#pragma once
// A call argument list is an ordered list of typed references to the
// caller's variables. It owns no values: inputs are read from the variables
// when the list is encoded and outputs are written into them when an answer
// is decoded, so every referenced variable must outlive the call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv {

// Type codes. 2 is the only one the library puts into a list.
constexpr uint16_t ARG_INT32 = 2;  // one 32-bit integer, 4 bytes of storage

struct CallArg {
  uint16_t typeCode;
  void* valuePtr;  // the caller's storage; not owned
};

class CallArgList {
 public:
  using const_iterator = std::vector<CallArg>::const_iterator;

  CallArgList() = default;
  CallArgList(const CallArgList&) = delete;
  CallArgList& operator=(const CallArgList&) = delete;

  // Neither argument is checked; an unknown type code makes Encode or Decode
  // fail later. Growth past max_size() throws std::length_error and leaves
  // the list as it was.
  void Add(uint16_t typeCode, void* valuePtr);

  const_iterator begin() const { return args_.begin(); }
  const_iterator end() const { return args_.end(); }
  std::size_t size() const { return args_.size(); }

  // Encodes every entry into buffer. size: in, the capacity; out, the bytes
  // encoded. On false size keeps the capacity and the buffer may hold a
  // partial encoding.
  bool Encode(void* buffer, uint32_t& size) const;

  // Decodes the entries from the first size bytes of buffer, storing each
  // through its pointer at once. On false the entries before the failing one
  // keep their new values and the rest are untouched. Surplus bytes are
  // ignored.
  bool Decode(const void* buffer, uint32_t size) const;

 private:
  std::vector<CallArg> args_;
};

}  // namespace kiv

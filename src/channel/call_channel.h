#pragma once
// The named objects of one platform's call channel, created under names
// formed from the platform path (format/object_names.h). Each is created, or
// opened when one of that name already exists, so the library and the
// platform process may come first in either order; an object of another kind
// under a name, an event of the other reset kind (base/event_kind.h), or a
// call area smaller than CALL_AREA_SIZE, fails the whole channel and leaves
// nothing of it open.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/unique_handle.h"
#include "format/call_area.h"

namespace kiv {

// The request event and the response event (both auto-reset, created
// non-signalled: the library sets the request event once per request, the
// platform sets the response event once per answer) and the call area, a
// paging-file section mapped whole for reading and writing. Move-only; the
// objects are released view first, request event last.
class CallChannel {
 public:
  static std::optional<CallChannel> Open(const std::wstring& platformPath);

  HANDLE RequestEvent() const { return requestEvent_.get(); }
  HANDLE ResponseEvent() const { return responseEvent_.get(); }

  // The fields of the call area; each access reads or writes the shared
  // memory, which the other process may change at any time.
  volatile int32_t& CommandStatus() const {
    return *reinterpret_cast<volatile int32_t*>(Area() + CALL_COMMAND_STATUS_OFFSET);
  }
  volatile uint32_t& DataSize() const {
    return *reinterpret_cast<volatile uint32_t*>(Area() + CALL_DATA_SIZE_OFFSET);
  }
  // CALL_DATA_CAPACITY bytes.
  uint8_t* Data() const { return Area() + CALL_DATA_OFFSET; }
  // All CALL_AREA_SIZE bytes.
  uint8_t* Area() const { return static_cast<uint8_t*>(view_.get()); }

 private:
  CallChannel() = default;

  UniqueHandle requestEvent_;
  UniqueHandle responseEvent_;
  UniqueHandle mapping_;
  UniqueMappedView view_;
};

// Manual-reset, created non-signalled, or opened; only the platform sets it,
// so every client that waits on it sees it signalled while the platform is
// ready. Empty when an object of another kind, or an auto-reset event,
// holds the name.
UniqueHandle CreateReadyEvent(const std::wstring& platformPath);

}  // namespace kiv

#pragma once
// The named objects of the call channel, created under names formed from the
// platform path (format/object_names.h). Each creating operation opens the
// object when one of that name already exists, so the library and the
// platform process may come first in either order; an object of another kind
// under the name, or a call area smaller than CALL_AREA_SIZE, makes it fail.

#include <string>

#include "base/unique_handle.h"

namespace kiv {

// Auto-reset, created non-signalled. The library sets the request event once
// per request; the platform sets the response event once per answer.
UniqueHandle CreateRequestEvent(const std::wstring& platformPath);
UniqueHandle CreateResponseEvent(const std::wstring& platformPath);

// Manual-reset, created non-signalled; only the platform sets it, so every
// client that waits on it sees it signalled while the platform is ready.
UniqueHandle CreateReadyEvent(const std::wstring& platformPath);

// A paging-file section of CALL_AREA_SIZE bytes, mapped whole for reading and
// writing. On success mapping owns the section; on failure it is left empty.
UniqueMappedView CreateCallArea(const std::wstring& platformPath, UniqueHandle& mapping);

}  // namespace kiv

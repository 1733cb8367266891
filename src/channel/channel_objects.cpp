#include "channel/channel_objects.h"

#include "channel/call_transport.h"
#include "format/object_names.h"

namespace kiv {
namespace {

UniqueHandle CreateNamedEvent(ObjectRole role, const std::wstring& platformPath, BOOL manualReset) {
  const std::wstring name = MakeObjectName(role, platformPath);
  return UniqueHandle(::CreateEventW(nullptr, manualReset, FALSE, name.c_str()));
}

}  // namespace

UniqueHandle CreateRequestEvent(const std::wstring& platformPath) {
  return CreateNamedEvent(ObjectRole::kRequestEvent, platformPath, FALSE);
}

UniqueHandle CreateResponseEvent(const std::wstring& platformPath) {
  return CreateNamedEvent(ObjectRole::kResponseEvent, platformPath, FALSE);
}

UniqueHandle CreateReadyEvent(const std::wstring& platformPath) {
  return CreateNamedEvent(ObjectRole::kReadyEvent, platformPath, TRUE);
}

UniqueMappedView CreateCallArea(const std::wstring& platformPath, UniqueHandle& mapping) {
  const std::wstring name = MakeObjectName(ObjectRole::kCallArea, platformPath);
  UniqueHandle section(
      ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, CALL_AREA_SIZE, name.c_str()));
  if (!section) return UniqueMappedView();
  // An existing section keeps its own size; mapping exactly the area's size
  // fails on one that is too small, and the query below catches a system
  // that maps it anyway.
  UniqueMappedView view(::MapViewOfFile(section.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, CALL_AREA_SIZE));
  if (!view) return UniqueMappedView();
  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(view.get(), &region, sizeof region) != sizeof region || region.RegionSize < CALL_AREA_SIZE)
    return UniqueMappedView();
  mapping = std::move(section);
  return view;
}

}  // namespace kiv

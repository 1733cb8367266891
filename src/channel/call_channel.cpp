#include "channel/call_channel.h"

#include "base/event_kind.h"
#include "format/object_names.h"

namespace kiv {
namespace {

// An event that someone created first under the name keeps its creator's
// kind: a manual-reset request event would be served over and over, an
// auto-reset ready event woken for one waiter only. Such an event is
// refused like an object of another kind.
UniqueHandle CreateNamedEvent(ObjectRole role, const std::wstring& platformPath, bool manualReset) {
  const std::wstring name = MakeObjectName(role, platformPath);
  UniqueHandle event(::CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, name.c_str()));
  if (event && !HasEventKind(event.get(), manualReset)) event.reset();
  return event;
}

}  // namespace

std::optional<CallChannel> CallChannel::Open(const std::wstring& platformPath) {
  CallChannel channel;
  channel.requestEvent_ = CreateNamedEvent(ObjectRole::kRequestEvent, platformPath, false);
  if (!channel.requestEvent_) return std::nullopt;
  channel.responseEvent_ = CreateNamedEvent(ObjectRole::kResponseEvent, platformPath, false);
  if (!channel.responseEvent_) return std::nullopt;

  const std::wstring areaName = MakeObjectName(ObjectRole::kCallArea, platformPath);
  channel.mapping_.reset(
      ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, CALL_AREA_SIZE, areaName.c_str()));
  if (!channel.mapping_) return std::nullopt;
  // An existing section keeps its own size; mapping exactly the area's size
  // fails on one that is too small, and the query below catches a system
  // that maps it anyway.
  channel.view_.reset(::MapViewOfFile(channel.mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, CALL_AREA_SIZE));
  if (!channel.view_) return std::nullopt;
  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(channel.view_.get(), &region, sizeof region) != sizeof region ||
      region.RegionSize < CALL_AREA_SIZE)
    return std::nullopt;
  return channel;
}

UniqueHandle CreateReadyEvent(const std::wstring& platformPath) {
  return CreateNamedEvent(ObjectRole::kReadyEvent, platformPath, true);
}

}  // namespace kiv

#include "channel/call_channel.h"

#include "format/object_names.h"

namespace kiv {
namespace {

UniqueHandle CreateNamedEvent(ObjectRole role, const std::wstring& platformPath, BOOL manualReset) {
  const std::wstring name = MakeObjectName(role, platformPath);
  return UniqueHandle(::CreateEventW(nullptr, manualReset, FALSE, name.c_str()));
}

}  // namespace

std::optional<CallChannel> CallChannel::Open(const std::wstring& platformPath) {
  CallChannel channel;
  channel.requestEvent_ = CreateNamedEvent(ObjectRole::kRequestEvent, platformPath, FALSE);
  if (!channel.requestEvent_) return std::nullopt;
  channel.responseEvent_ = CreateNamedEvent(ObjectRole::kResponseEvent, platformPath, FALSE);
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
  return CreateNamedEvent(ObjectRole::kReadyEvent, platformPath, TRUE);
}

}  // namespace kiv

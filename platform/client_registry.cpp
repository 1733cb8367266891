/*
 * Maps each process id to its session value and latest thread, with a counter that moves on at
 * each new entry.
 */
#include "platform/client_registry.h"

namespace kiv::platform {

int32_t ClientRegistry::Register(uint32_t processId, uint32_t threadId) {
  auto found = clients_.find(processId);
  if (found != clients_.end()) {
    found->second.lastThreadId = threadId;
    return found->second.sessionValue;
  }
  // Dropping a client does not free its value: with 10 and 20 registered as 1 and 2, dropping 10
  // and registering it again gives 3.
  int32_t value = static_cast<int32_t>(nextSessionValue_++);
  clients_.emplace(processId, Client{value, threadId});
  everRegistered_ = true;
  return value;
}

uint32_t ClientRegistry::LastThreadId(uint32_t processId) const {
  auto found = clients_.find(processId);
  return found == clients_.end() ? 0 : found->second.lastThreadId;
}

std::vector<uint32_t> ClientRegistry::DropAbsent(const std::function<bool(uint32_t)>& isPresent) {
  std::vector<uint32_t> dropped;
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (isPresent(it->first)) {
      ++it;
    } else {
      dropped.push_back(it->first);
      it = clients_.erase(it);
    }
  }
  return dropped;
}

}  // namespace kiv::platform

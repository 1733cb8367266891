#pragma once
// The client processes that registered with the platform (command 0).
//
// Each process is known by its id. Its first registration assigns it the
// next session value (1, 2, 3, ... in the order of first registrations since
// the platform started); later registrations of the same process keep that
// value and only record the calling thread. A dropped process that registers
// again is a new client and gets a new value.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kiv::platform {

class ClientRegistry {
 public:
  // Returns the client's session value.
  int32_t Register(uint32_t processId, uint32_t threadId);
  bool IsRegistered(uint32_t processId) const { return clients_.count(processId) != 0; }

  // Drops every client for which isPresent is false; returns their ids in
  // ascending order.
  std::vector<uint32_t> DropAbsent(const std::function<bool(uint32_t processId)>& isPresent);

  bool empty() const { return clients_.empty(); }
  size_t size() const { return clients_.size(); }
  // True once any client has registered, even if all have gone since.
  bool EverRegistered() const { return everRegistered_; }
  // The thread of the client's latest registration; 0 for an unknown client.
  uint32_t LastThreadId(uint32_t processId) const;

 private:
  struct Client {
    int32_t sessionValue;
    uint32_t lastThreadId;
  };
  std::map<uint32_t, Client> clients_;
  uint32_t nextSessionValue_ = 1;
  bool everRegistered_ = false;
};

}  // namespace kiv::platform

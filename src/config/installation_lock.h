#pragma once
// The machine's installation mutex (GetRegMutexName), held by every reader
// and writer of the install history for the whole of its work with the file.

#include "base/named_mutex.h"

namespace kiv {

// Creates or opens the installation mutex and holds it until destroyed.
// The wait has no time limit: an installer holds the mutex only while it
// rewrites the file.
class InstallationLock {
 public:
  InstallationLock();
  ~InstallationLock() = default;
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  // False when the mutex could not be created or opened; the block then
  // runs without exclusion.
  bool exists() const { return mutex_.handle() != nullptr; }

 private:
  NamedMutex mutex_;
  NamedMutexLock hold_;
};

}  // namespace kiv

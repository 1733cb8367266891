#pragma once
// The machine's installation mutex (GetRegMutexName), held by every reader
// and writer of the install history for the whole of its work with the file.

#include "base/named_mutex.h"

namespace kiv {

// Creates or opens the installation mutex and holds it until destroyed.
// The wait has no time limit: an installer holds the mutex only while it
// rewrites the file. When the mutex cannot be created, opened or locked
// nothing is held, and the holder must leave the history alone.
class InstallationLock {
 public:
  InstallationLock();
  ~InstallationLock() = default;
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  // False when the mutex could not be created or opened.
  bool exists() const { return mutex_.handle() != nullptr; }
  // False when the mutex is not held: it does not exist, or the wait failed.
  bool held() const { return hold_.acquired(); }

 private:
  NamedMutex mutex_;
  NamedMutexLock hold_;
};

}  // namespace kiv

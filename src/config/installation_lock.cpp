/*
 * Opens the mutex before waiting on it, relying on member declaration order.
 */
#include "config/installation_lock.h"

#include "config/fixed_names.h"

namespace kiv {

InstallationLock::InstallationLock() : mutex_(NamedMutex::CREATE, GetRegMutexName().c_str()), hold_(mutex_) {}

}  // namespace kiv

/*
 * Counts each failure and reports it at once through Complain.
 */
#include "bench/support/run_record.h"

#include "bench/support/console.h"

namespace kiv::bench {

void RunRecord::Fail(const std::string& message) {
  ++failures_;
  Complain(message);
}

}  // namespace kiv::bench

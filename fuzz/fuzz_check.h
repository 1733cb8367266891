#pragma once
// A broken invariant in a fuzz target must end the run as a crash, so that
// libFuzzer keeps the input; assert() would vanish under NDEBUG.

#include <cstdio>
#include <cstdlib>

#define KIV_FUZZ_CHECK(condition, what)                                                  \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, what, \
                   #condition);                                                          \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// The fuzz targets' check: aborts in every build type, unlike assert, which
// a release build compiles out.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#define FUZZ_CHECK(condition)                                                         \
  do {                                                                                \
    if (!(condition)) {                                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);   \
      abort();                                                                        \
    }                                                                                 \
  } while (0)

/* The stand-ins' clock: milliseconds since 1970, as the tests' own
 * time.time() counts, so their records can be compared with it. */
#pragma once
#include <windows.h>

static long long unix_ms(void) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  return (long long)((t.QuadPart - 116444736000000000ULL) / 10000ULL);
}

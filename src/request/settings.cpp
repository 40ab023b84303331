/*
 * Reads launcher.ini's "settings" section through the platform's profile call at every request and
 * turns yes/no keys into booleans by a case-insensitive compare; one table of key names serves
 * both the indexed listing and the membership test.
 */
#include "request/settings.h"

#include "request/text.h"
#include "platform/platform.h"

namespace {

const char* const kKnownSettings[] = {"Version", "DisableInetUpdate", "Swastika", "HouseColors",
                                      "VerifyFiles"};

}  // namespace

void read_setting(const char* key, const char* fallback, char* buffer, unsigned size) {
  plat_read_profile_string("settings", key, fallback, buffer, size, ".\\launcher.ini");
}

bool setting_is(const char* key, const char* fallback, unsigned size, const char* expected) {
  char value[32];  // the largest setting buffer used for a yes/no value
  // Clamping keeps a caller's larger size from overrunning the 32-byte local buffer.
  if (size > sizeof value) size = sizeof value;
  read_setting(key, fallback, value, size);
  return equals_ignoring_case(value, expected);
}

// A missing key reads "No", which is not "Yes", so updates stay on.
bool update_enabled() { return !setting_is("DisableInetUpdate", "No", 24, "Yes"); }

bool verify_files_enabled() { return !setting_is("VerifyFiles", "Yes", 24, "No"); }

const char* known_setting(unsigned index) {
  return index < sizeof kKnownSettings / sizeof kKnownSettings[0] ? kKnownSettings[index]
                                                                   : nullptr;
}

bool is_known_setting(const char* key) {
  for (const char* known : kKnownSettings) {
    if (equals_ignoring_case(key, known)) return true;
  }
  return false;
}

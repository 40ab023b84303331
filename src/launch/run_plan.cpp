/*
 * Reads the host's "Language" value from either registry view through one shared routine that
 * bounds and terminates it, and builds a run's activation plan from the request's extra pairs, two
 * launcher.ini texture settings and the 32-bit view's language. When that language cannot be read,
 * the plan gets a null language.
 */
#include "launch/run_plan.h"

#include <string.h>

#include "platform/platform.h"
#include "request/settings.h"

const char kLanguageKey[] = "SOFTWARE\\Electronic Arts\\EA Games\\Generals";

namespace {

typedef bool (*RegistryRead)(const char* key_path, const char* value_name, void* data,
                             unsigned* size);

bool read_language_from(RegistryRead read, char* value) {
  // Room for at most 500 characters and a NUL; a longer value is refused
  // like a missing one.
  unsigned size = kMaxLanguageLength + 1;
  if (!read(kLanguageKey, "Language", value, &size)) return false;
  if (size > kMaxLanguageLength + 1) return false;
  // The data may lack a NUL, so the length is bounded by what was read: 501 bytes with no NUL give
  // 501, which is refused, so the terminator below never lands past the buffer.
  size_t length = strnlen(value, size);
  if (length > kMaxLanguageLength) return false;
  value[length] = '\0';
  return true;
}

}  // namespace

bool read_language(char* value) { return read_language_from(plat_read_machine_registry, value); }

bool read_language_64(char* value) {
  return read_language_from(plat_read_machine_registry_64, value);
}

void plan_run(const LaunchRequest& request, RenamePlan* plan) {
  char language[kMaxLanguageLength + 1];
  PlanInputs inputs;
  inputs.extra_swaps = request.extra_swaps;
  inputs.extra_swaps_size = sizeof request.extra_swaps;
  inputs.language = read_language(language) ? language : nullptr;
  inputs.flag_texture = setting_is("Swastika", "No", 30, "Yes");
  inputs.house_textures = setting_is("HouseColors", "Yes", 30, "No");
  build_activation_plan(inputs, plan);
}

// The modification's own files by their inactive names: the archives of
// the base table that are its own (not the host's it moves aside), the
// packs' archives, and a language archive "Quelt<language>.quelt".
#include <string.h>

#include "request/command_line.h"
#include "request/text.h"
#include "swap/activation_plan.h"
#include "swap/mod_files.h"

bool is_mod_file_name(const char* name) {
  if (!is_game_folder_name(name)) return false;
  const char* inactive;
  const char* active;
  for (unsigned i = 0; base_pair(i, &inactive, &active); ++i) {
    if (starts_with_ignoring_case(inactive, "Quelt") && equals_ignoring_case(name, inactive)) {
      return true;
    }
  }
  PackArchive archive;
  for (unsigned i = 0; pack_archive(i, &archive); ++i) {
    if (equals_ignoring_case(name, archive.inactive)) return true;
  }
  size_t length = strlen(name);
  const size_t kPrefix = 5, kSuffix = 6;  // "Quelt", ".quelt"
  return length > kPrefix + kSuffix && length < kPlanNameSize &&
         starts_with_ignoring_case(name, "Quelt") &&
         equals_ignoring_case(name + length - kSuffix, ".quelt") && !strchr(name, '\\');
}

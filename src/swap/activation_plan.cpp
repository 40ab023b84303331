#include "swap/activation_plan.h"

#include <string.h>

namespace {

struct NamePair {
  const char* inactive;
  const char* active;
};

// Rows 1-4 move the host's own archives aside, rows 5-9 give the
// modification's archives their active names. Order and letter case matter.
const NamePair kBaseSwapTable[] = {
    {"Window.big", "Window.big.generals"},
    {"Maps.big", "Maps.big.generals"},
    {"INI.big", "INI.big.generals"},
    {"English.big", "English.big.generals"},
    {"QueltArt.Quelt", "QueltArt.big"},
    {"QueltAudio.Quelt", "QueltAudio.big"},
    {"QueltINI.Quelt", "QueltINI.Big"},
    {"QueltMaps.Quelt", "QueltMaps.Big"},
    {"QueltWindow.Quelt", "QueltWindow.big"},
};

const NamePair kScriptsFolderPair = {"Data\\scripts", "Data\\genscripts"};
const NamePair kFlagTexture = {"Art\\Textures\\SMGERMANFLAG", "Art\\Textures\\SMGERMANFLAG.dds"};
const NamePair kHouseTextures[] = {
    {"Art\\Textures\\AHOUSE", "Art\\Textures\\AHOUSE.dds"},
    {"Art\\Textures\\GHOUSE", "Art\\Textures\\GHOUSE.dds"},
    {"Art\\Textures\\RHOUSE", "Art\\Textures\\RHOUSE.dds"},
};

// Adds the pairs of the extra list. The walk never leaves the list, even one
// without its closing NUL; such a list ends in a pair of empty names, which
// no rename accepts, so a strict activation stops there as it always has.
void add_extra_pairs(RenamePlan* plan, const char* list, size_t size) {
  size_t position = 0;
  while (position < size && list[position] != '\0') {
    const char* inactive = list + position;
    size_t inactive_length = strnlen(inactive, size - position);
    if (position + inactive_length + 1 >= size) break;
    const char* active = inactive + inactive_length + 1;
    size_t active_length = strnlen(active, size - position - inactive_length - 1);
    position += inactive_length + 1 + active_length + 1;
    if (position > size) break;
    add_pair(plan, inactive, active, kExtraPair);
  }
  if (position < size && list[position] == '\0') return;
  add_pair(plan, "", "", kExtraPair);
}

void add_language_pair(RenamePlan* plan, const char* language) {
  char inactive[kPlanNameSize];
  char active[kPlanNameSize];
  if (!language || !language_archive_names(language, inactive, active)) {
    add_pair(plan, "", "", kLanguageUnknown);
    return;
  }
  add_pair(plan, inactive, active, kLanguageArchive);
}

bool store_name(RenamePlan* plan, const char* name, unsigned* offset) {
  size_t bytes = strlen(name) + 1;
  if (bytes > kPlanNameBytes - plan->names_used) return false;
  memcpy(plan->names + plan->names_used, name, bytes);
  *offset = plan->names_used;
  plan->names_used += static_cast<unsigned>(bytes);
  return true;
}

}  // namespace

void clear_plan(RenamePlan* plan) {
  plan->count = 0;
  plan->names_used = 0;
}

bool add_pair(RenamePlan* plan, const char* inactive, const char* active, PairRole role) {
  if (plan->count >= kPlanMaxPairs) return false;
  unsigned used = plan->names_used;
  PlanPair& pair = plan->pairs[plan->count];
  if (!store_name(plan, inactive, &pair.inactive) || !store_name(plan, active, &pair.active)) {
    plan->names_used = used;
    return false;
  }
  pair.role = role;
  ++plan->count;
  return true;
}

bool base_pair(unsigned index, const char** inactive, const char** active) {
  if (index >= sizeof kBaseSwapTable / sizeof kBaseSwapTable[0]) return false;
  *inactive = kBaseSwapTable[index].inactive;
  *active = kBaseSwapTable[index].active;
  return true;
}

bool language_archive_names(const char* language, char* inactive, char* active) {
  inactive[0] = active[0] = '\0';
  if (strnlen(language, kMaxLanguageLength + 1) > kMaxLanguageLength) return false;
  strcpy(inactive, "Quelt");
  strcat(inactive, language);
  strcpy(active, inactive);
  strcat(inactive, ".quelt");
  strcat(active, ".big");
  return true;
}

bool stops_strict_walk(PairRole role) {
  return role == kHostArchive || role == kExtraPair || role == kLanguageArchive ||
         role == kLanguageUnknown;
}

void build_activation_plan(const PlanInputs& inputs, RenamePlan* plan) {
  clear_plan(plan);
  for (const NamePair& pair : kBaseSwapTable) add_pair(plan, pair.inactive, pair.active, kHostArchive);
  add_extra_pairs(plan, inputs.extra_swaps, inputs.extra_swaps_size);
  add_pair(plan, kScriptsFolderPair.inactive, kScriptsFolderPair.active, kScriptsFolder);
  const char* language = inputs.language;
  if (language && strnlen(language, kMaxLanguageLength + 1) > kMaxLanguageLength) language = nullptr;
  add_language_pair(plan, language);
  // Without a language the walk stops before the textures, as it always has.
  if (!language) return;
  if (inputs.flag_texture) add_pair(plan, kFlagTexture.inactive, kFlagTexture.active, kTexture);
  if (inputs.house_textures) {
    for (const NamePair& house : kHouseTextures) add_pair(plan, house.inactive, house.active, kTexture);
  }
}

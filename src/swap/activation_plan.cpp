/*
 * Builds a run's ordered rename pairs and answers questions about names against the same fixed
 * tables. A RenamePlan holds pair records that refer by offset into one shared name buffer;
 * add_pair stores both names or neither, and copy_pair and copy_plan carry pairs between plans.
 * build_activation_plan appends the base table, the caller's extra list, the scripts folder, the
 * language archive named from the given language and the chosen textures, each with a role that
 * decides whether its failure stops a strict walk.
 */
#include "swap/activation_plan.h"

#include <string.h>

#include "request/command_line.h"
#include "request/text.h"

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
    // The active name must begin inside the list; an inactive name that reaches its last byte ends
    // the walk.
    if (position + inactive_length + 1 >= size) break;
    const char* active = inactive + inactive_length + 1;
    // Both lengths are capped at the bytes that remain, so an unterminated last name is measured
    // only to the list's end.
    size_t active_length = strnlen(active, size - position - inactive_length - 1);
    position += inactive_length + 1 + active_length + 1;
    // An active name that runs to the end without a NUL pushes position past size, and its pair is
    // dropped.
    if (position > size) break;
    add_pair(plan, inactive, active, kExtraPair);
  }
  // Example: the bytes a, NUL, b, NUL, NUL with size 5 add the pair (a, b) and end on the NUL at
  // position 4; running out of bytes instead appends the empty pair.
  if (position < size && list[position] == '\0') return;
  add_pair(plan, "", "", kExtraPair);
}

// False when the registry gave no language a name can be made of.
bool add_language_pair(RenamePlan* plan, const char* language) {
  char inactive[kPlanNameSize];
  char active[kPlanNameSize];
  // Even then an empty pair of role kLanguageUnknown is added, the point where, by that role,
  // walks stop.
  if (!language || !language_archive_names(language, inactive, active)) {
    add_pair(plan, "", "", kLanguageUnknown);
    return false;
  }
  add_pair(plan, inactive, active, kLanguageArchive);
  return true;
}

bool store_name(RenamePlan* plan, const char* name, unsigned* offset) {
  size_t bytes = strlen(name) + 1;
  // Compared against the room left rather than adding to names_used, so the test cannot overflow.
  if (bytes > kPlanNameBytes - plan->names_used) return false;
  memcpy(plan->names + plan->names_used, name, bytes);
  *offset = plan->names_used;
  plan->names_used += static_cast<unsigned>(bytes);
  return true;
}

}  // namespace

void clear_plan(RenamePlan* plan) {
  plan->count = 0;
  plan->carried = 0;
  plan->names_used = 0;
}

bool add_pair(RenamePlan* plan, const char* inactive, const char* active, PairRole role) {
  if (plan->count >= kPlanMaxPairs) return false;
  unsigned used = plan->names_used;
  PlanPair& pair = plan->pairs[plan->count];
  if (!store_name(plan, inactive, &pair.inactive) || !store_name(plan, active, &pair.active)) {
    // Rolling names_used back also releases the inactive name when only the active one failed to
    // fit; the pair is counted only after both are stored.
    plan->names_used = used;
    return false;
  }
  pair.role = role;
  pair.proof = kProofUnknown;
  ++plan->count;
  return true;
}

void copy_plan(RenamePlan* to, const RenamePlan& from) {
  // Offsets stay valid because the name bytes keep their positions; only the used room of each
  // array is copied.
  memcpy(to->pairs, from.pairs, from.count * sizeof from.pairs[0]);
  memcpy(to->names, from.names, from.names_used);
  to->count = from.count;
  to->carried = from.carried;
  to->names_used = from.names_used;
}

bool copy_pair(RenamePlan* plan, const RenamePlan& from, unsigned i) {
  if (!add_pair(plan, inactive_name(from, i), active_name(from, i), from.pairs[i].role)) {
    return false;
  }
  PlanPair& pair = plan->pairs[plan->count - 1];
  // add_pair left the proof unknown, so proof and identity are copied after it.
  pair.proof = from.pairs[i].proof;
  pair.identity = from.pairs[i].identity;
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
  // strnlen reads at most 501 bytes, so a longer or unterminated value is refused without scanning
  // it all.
  if (strnlen(language, kMaxLanguageLength + 1) > kMaxLanguageLength) return false;
  // Example: "English" gives "QueltEnglish.quelt" and "QueltEnglish.big"; a 500-character language
  // fills 5 + 500 + 6 + 1 = 512 bytes, kPlanNameSize.
  strcpy(inactive, "Quelt");
  strcat(inactive, language);
  strcpy(active, inactive);
  strcat(inactive, ".quelt");
  strcat(active, ".big");
  // A language of ..\x would give Quelt..\x.quelt, whose first part ends in a dot and is refused.
  if (!is_game_folder_name(inactive) || !is_game_folder_name(active)) {
    inactive[0] = active[0] = '\0';
    return false;
  }
  return true;
}

namespace {

bool same_pair(const char* inactive, const char* active, const NamePair& pair) {
  return equals_ignoring_case(inactive, pair.inactive) && equals_ignoring_case(active, pair.active);
}

const size_t kLanguagePrefix = 5, kLanguageSuffix = 6;  // "Quelt", ".quelt"

// "Quelt" + at least one character + ".quelt", in any letter case; `length`
// is the name's.
bool has_language_archive_form(const char* name, size_t length) {
  // At least one character must sit between prefix and suffix: "Quelt.quelt", 11 characters, is
  // refused.
  return length > kLanguagePrefix + kLanguageSuffix && starts_with_ignoring_case(name, "Quelt") &&
         equals_ignoring_case(name + length - kLanguageSuffix, ".quelt");
}

// "Quelt<language>.quelt" and "Quelt<language>.big" of one language.
bool is_language_pair(const char* inactive, const char* active) {
  size_t length = strlen(inactive);
  const size_t kSuffix = kLanguageSuffix;
  if (length >= kPlanNameSize || !has_language_archive_form(inactive, length)) return false;
  char expected[kPlanNameSize];
  // The expected active name keeps the inactive one's own letters before the suffix:
  // "QUELTFr.quelt" expects "QUELTFr.big", then compared ignoring case.
  memcpy(expected, inactive, length - kSuffix);
  strcpy(expected + length - kSuffix, ".big");
  return equals_ignoring_case(active, expected) && is_game_folder_name(inactive) &&
         is_game_folder_name(active);
}

}  // namespace

bool is_table_pair(const char* inactive, const char* active) {
  // The base table is checked first, then each archive pack_archive yields until it returns false,
  // the scripts folder, the textures and last the language pair.
  for (const NamePair& pair : kBaseSwapTable) {
    if (same_pair(inactive, active, pair)) return true;
  }
  PackArchive archive;
  for (unsigned i = 0; pack_archive(i, &archive); ++i) {
    if (equals_ignoring_case(inactive, archive.inactive) &&
        equals_ignoring_case(active, archive.active)) {
      return true;
    }
  }
  if (same_pair(inactive, active, kScriptsFolderPair) || same_pair(inactive, active, kFlagTexture)) {
    return true;
  }
  for (const NamePair& house : kHouseTextures) {
    if (same_pair(inactive, active, house)) return true;
  }
  return is_language_pair(inactive, active);
}

namespace {

// "Quelt" + language + ".quelt", the language not empty, at most
// kMaxLanguageLength characters and without a character that would lead
// into another folder, a drive or a stream, or that Windows refuses.
bool is_language_archive_name(const char* name) {
  size_t length = strlen(name);
  if (!has_language_archive_form(name, length) ||
      length - kLanguagePrefix - kLanguageSuffix > kMaxLanguageLength) {
    return false;
  }
  for (size_t i = kLanguagePrefix; i < length - kLanguageSuffix; ++i) {
    if (strchr("\\/:*?\"<>|", name[i])) return false;
  }
  return true;
}

}  // namespace

bool is_mod_file_name(const char* name) {
  for (const char* p = name; *p; ++p) {
    // Whether char is signed or not, bytes with the high bit set fail one of the two tests, as do
    // control bytes.
    if (*p < 0x20 || *p > 0x7E) return false;
  }
  const char* inactive = nullptr;
  const char* active = nullptr;
  // Starts after the host's own archives, which are never the modification's files.
  for (unsigned i = kHostOwnPairs; base_pair(i, &inactive, &active); ++i) {
    if (equals_ignoring_case(name, inactive)) return true;
  }
  PackArchive archive;
  for (unsigned i = 0; pack_archive(i, &archive); ++i) {
    if (equals_ignoring_case(name, archive.inactive)) return true;
  }
  if (equals_ignoring_case(name, kFlagTexture.inactive)) return true;
  for (const NamePair& house : kHouseTextures) {
    if (equals_ignoring_case(name, house.inactive)) return true;
  }
  return is_language_archive_name(name);
}

const char* first_name_outside_folder(const RenamePlan& plan) {
  for (unsigned i = 0; i < plan.count; ++i) {
    // Empty names, such as the pair that ends a list without its NUL, are passed over so the
    // activation fails on them instead.
    if (plan.pairs[i].role != kExtraPair) continue;
    const char* names[] = {inactive_name(plan, i), active_name(plan, i)};
    for (const char* name : names) {
      if (name[0] != '\0' && !is_game_folder_name(name)) return name;
    }
  }
  return nullptr;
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
  // Without a language the walk stops before the textures, as it always has.
  if (!add_language_pair(plan, inputs.language)) return;
  if (inputs.flag_texture) add_pair(plan, kFlagTexture.inactive, kFlagTexture.active, kTexture);
  if (inputs.house_textures) {
    for (const NamePair& house : kHouseTextures) add_pair(plan, house.inactive, house.active, kTexture);
  }
}

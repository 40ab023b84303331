// The activation plan: every pair of names a run renames, in order, built
// once per run and walked forwards to activate and to restore. The journal
// writes the same pairs down before the first rename.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

// What a pair is; it decides whether its failure stops a strict walk.
enum PairRole {
  kHostArchive,      // the host's own archives moved aside, and the modification's
  kExtraPair,        // from -ExPack01, -ExPack02 and -extrarename
  kScriptsFolder,    // never stops a walk
  kLanguageArchive,  // a strict activation that misses it ends with -666
  kLanguageUnknown,  // the registry gave no usable language: every walk stops here
  kTexture,          // never stops a walk
};

// What the run knows of the file a pair renames. A restore puts a file back
// only when it is the very file the pair moved: a name alone cannot tell
// whether the launcher put a file there.
enum PairProof {
  kProofUnknown,  // nothing recorded: a plan not yet written down, or a journal of an older release
  kProofNoFile,   // there was no file to rename: nothing to put back, ever
  kProofFile,     // `identity` is the file the pair renames
};

struct PlanPair {
  unsigned inactive;  // offsets into RenamePlan::names
  unsigned active;
  PairRole role;
  PairProof proof;
  FileIdentity identity;  // when proof is kProofFile
};

// Room for the largest plan a command line can ask for (the 1024-byte extra
// list holds at most 256 pairs) and for a whole journal read back.
const unsigned kPlanMaxPairs = 1024;
const unsigned kPlanNameBytes = 65536 + 8192;
// "Quelt" + a 500-character language + ".quelt" + NUL.
const unsigned kPlanNameSize = 512;
// The longest language value that leaves room for prefix, suffix and NUL.
const unsigned kMaxLanguageLength = 500;

struct RenamePlan {
  PlanPair pairs[kPlanMaxPairs];
  unsigned count;
  // Pairs of an earlier run that are still active lead the plan, in their
  // own order; the activation starts after them, every restore ends with
  // them.
  unsigned carried;
  char names[kPlanNameBytes];  // the names, each NUL-terminated
  unsigned names_used;
};

// What a run's plan is made of, gathered by the caller.
struct PlanInputs {
  const char* extra_swaps;  // inactive, NUL, active, NUL, ...; ends at an empty name
  size_t extra_swaps_size;  // bytes the walk may read of it
  const char* language;     // the registry's language value; null when unusable
  bool flag_texture;        // Swastika=Yes
  bool house_textures;      // HouseColors=No
};

void clear_plan(RenamePlan* plan);
// Appends one pair, its proof unknown; false, with the plan unchanged, when
// it does not fit.
bool add_pair(RenamePlan* plan, const char* inactive, const char* active, PairRole role);
// Makes `to` a copy of `from`, touching only the room `from` uses, so a
// large plan's empty room never costs memory.
void copy_plan(RenamePlan* to, const RenamePlan& from);
// Appends pair `i` of `from` with its role and proof.
bool copy_pair(RenamePlan* plan, const RenamePlan& from, unsigned i);

// The host's four archives and the modification's five, the extra pairs,
// the scripts folder, the language archive and the chosen textures, in the
// order the activation renames them.
void build_activation_plan(const PlanInputs& inputs, RenamePlan* plan);

inline const char* inactive_name(const RenamePlan& plan, unsigned i) {
  return plan.names + plan.pairs[i].inactive;
}
inline const char* active_name(const RenamePlan& plan, unsigned i) {
  return plan.names + plan.pairs[i].active;
}
// Whether a failed rename of this pair stops a strict walk.
bool stops_strict_walk(PairRole role);

// The pairs every activation renames first: the host's own archives moved
// aside (the first kHostOwnPairs), then the modification's. False past the
// last; the names are the table's own.
const unsigned kHostOwnPairs = 4;
bool base_pair(unsigned index, const char** inactive, const char** active);

// Whether the pair is one of the launcher's own tables (the base table, a
// pack's archives, the scripts folder, the textures, a language archive),
// names compared ignoring case: a folder that an older launcher left active
// without a journal can have only these, so only these are put back
// without a proof.
bool is_table_pair(const char* inactive, const char* active);

// Whether `name` (any letter case) is one of the modification's own files
// by its inactive name: its archives, the packs' archives, a language
// archive "Quelt" + language + ".quelt" (a language of 1 to
// kMaxLanguageLength printable ASCII characters without \ / : * ? " < > |)
// or its textures. Never a host file, a folder, the launcher's own files or
// a name outside the game folder: the only names the launcher may check
// against a list and write when it repairs.
bool is_mod_file_name(const char* name);

// The first name of a -extrarename pair that is not a name inside the game
// folder (see is_game_folder_name); null when every one is. A missing
// active name is no such name: the activation fails on it as it always has.
const char* first_name_outside_folder(const RenamePlan& plan);

// The language archive's names, "Quelt<language>.quelt" and
// "Quelt<language>.big", into buffers of kPlanNameSize bytes. False, with
// both empty, for a language longer than kMaxLanguageLength or one that
// would make a name outside the game folder ("..\\x").
bool language_archive_names(const char* language, char* inactive, char* active);

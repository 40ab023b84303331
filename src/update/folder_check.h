// The folder checked against the list of the modification's files: which
// files are missing or damaged, and what a repair would download. Hashes a
// file only when launcher.verified cannot vouch for it.
#pragma once

#include <stdint.h>

#include "update/files_list.h"

enum ListedFileState {
  kListedNotCounted,  // not this run's file, or one the journal still lists as active
  kListedGood,
  kListedMissing,
  kListedWrongSize,
  kListedDamaged,     // the right size, another SHA-256
};

// Whether a file in `state` is one a repair downloads: missing, of another
// size, or damaged.
inline bool needs_repair(ListedFileState state) {
  return state == kListedMissing || state == kListedWrongSize || state == kListedDamaged;
}

struct FolderCheck {
  ListedFileState state[kMaxListedFiles];  // one per list entry
  unsigned damaged;          // entries missing, of another size or damaged
  uint64_t download_bytes;   // what a repair of them downloads; at most UINT64_MAX
  unsigned hashed;           // files hashed by this check
};

// Called now and then while files are hashed: bytes hashed so far of those
// this check hashes. May be called from the thread that runs check_folder.
typedef void (*HashProgress)(void* context, uint64_t done, uint64_t total);

// Checks every entry of `list` whose `counts` entry is true. A file of the
// right size is hashed when `hash_all`, or when launcher.verified holds
// nothing for it with the same size, last-write time and the list's hash;
// launcher.verified is rewritten after any hashing. A missing file or one of
// another size is never hashed; one that cannot be read is damaged.
// `progress` may be null.
void check_folder(const FilesList& list, const bool* counts, bool hash_all, HashProgress progress,
                  void* context, FolderCheck* check);

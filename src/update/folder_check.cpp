#include "update/folder_check.h"

#include <string.h>

#include "platform/platform.h"
#include "request/text.h"
#include "update/verified_record.h"

namespace {

// One check at a time: the run's, on the worker behind the splash.
struct Scratch {
  VerifiedRecord old_record;
  VerifiedRecord new_record;
  uint64_t last_write[kMaxListedFiles];
  bool to_hash[kMaxListedFiles];
};
Scratch g_scratch;

struct Progress {
  HashProgress report;
  void* context;
  uint64_t before;  // bytes of the files hashed before this one
  uint64_t total;
};

void on_block(void* context, uint64_t done) {
  Progress* progress = static_cast<Progress*>(context);
  if (progress->report) progress->report(progress->context, progress->before + done, progress->total);
}

void keep(VerifiedRecord* record, const VerifiedFile& file) {
  if (record->count < kMaxListedFiles) record->files[record->count++] = file;
}

// The record after this check: the files it found good, with the facts it
// found them with, and what the old record held for the list's files this
// check did not count (a pack not on this command line, a file still
// active), which a later check may still use.
void rewrite_record(const FilesList& list, const bool* counts, const FolderCheck& check) {
  VerifiedRecord& fresh = g_scratch.new_record;
  const VerifiedRecord& old = g_scratch.old_record;
  fresh.count = 0;
  for (unsigned i = 0; i < list.count; ++i) {
    const ListedFile& listed = list.files[i];
    if (counts[i]) {
      if (check.state[i] != kListedGood) continue;
      VerifiedFile file;
      memcpy(file.sha256, listed.sha256, sizeof file.sha256);
      file.size = listed.size;
      file.last_write = g_scratch.last_write[i];
      memcpy(file.name, listed.name, sizeof file.name);
      keep(&fresh, file);
      continue;
    }
    for (unsigned k = 0; k < old.count; ++k) {
      if (equals_ignoring_case(old.files[k].name, listed.name)) keep(&fresh, old.files[k]);
    }
  }
  write_verified_record(fresh);
}

}  // namespace

void check_folder(const FilesList& list, const bool* counts, bool hash_all, HashProgress progress,
                  void* context, FolderCheck* check) {
  check->damaged = 0;
  check->download_bytes = 0;
  check->hashed = 0;
  read_verified_record(&g_scratch.old_record);
  // First what the sizes tell and the record vouches for; only the rest is
  // hashed, so the progress knows its total.
  Progress hashing = {progress, context, 0, 0};
  for (unsigned i = 0; i < list.count && i < kMaxListedFiles; ++i) {
    const ListedFile& listed = list.files[i];
    g_scratch.to_hash[i] = false;
    check->state[i] = kListedNotCounted;
    if (!counts[i]) continue;
    uint64_t size = 0;
    uint64_t& last_write = g_scratch.last_write[i];
    // A missing file or one of another size is damaged without a hash.
    if (!plat_file_facts(listed.name, &size, &last_write)) {
      check->state[i] = kListedMissing;
    } else if (size != listed.size) {
      check->state[i] = kListedWrongSize;
    } else {
      check->state[i] = kListedGood;
      if (hash_all || !record_vouches(g_scratch.old_record, listed.name, size, last_write,
                                      listed.sha256)) {
        g_scratch.to_hash[i] = true;
        hashing.total += size;
      }
    }
  }
  for (unsigned i = 0; i < list.count && i < kMaxListedFiles; ++i) {
    if (!g_scratch.to_hash[i]) continue;
    const ListedFile& listed = list.files[i];
    unsigned char digest[32];
    // A file that cannot be read (held open for writing by another program)
    // is no file the game can use either.
    bool read = plat_sha256_file_progress(listed.name, digest, on_block, &hashing);
    if (!read || memcmp(digest, listed.sha256, sizeof digest) != 0) check->state[i] = kListedDamaged;
    if (read) ++check->hashed;
    hashing.before += listed.size;
  }
  for (unsigned i = 0; i < list.count && i < kMaxListedFiles; ++i) {
    if (needs_repair(check->state[i])) {
      ++check->damaged;
      // Sizes of up to 19 digits each can add up past 64 bits: the sum stops
      // at the largest, so no free space ever seems to be enough for it.
      uint64_t size = list.files[i].size;
      check->download_bytes =
          size > UINT64_MAX - check->download_bytes ? UINT64_MAX : check->download_bytes + size;
    }
  }
  if (check->hashed > 0) rewrite_record(list, counts, *check);
}

// launcher.verified: the modification's files the launcher hashed and found
// as the list of its files says, each with the size and last-write time it
// had then, so that a later start hashes a file again only when one of
// them, or the list's hash, has changed. Text a person can read, after a
// '#' line saying what it is, one file a line, tab-separated:
//
//     <sha256, 64 lower-case hex>  <size>  <last-write time, FILETIME>  <name>
//
// Read leniently: a line that is not such a line is skipped, so a damaged
// record costs only hashing. Deleting it is always safe.
#pragma once

#include <stdint.h>

#include "update/files_list.h"

const char kVerifiedRecordFile[] = "launcher.verified";
// Every file of a list, and more than any record the launcher writes holds.
const unsigned kVerifiedRecordMaxBytes = 65536;

struct VerifiedFile {
  unsigned char sha256[32];
  uint64_t size;
  uint64_t last_write;          // FILETIME, 100 ns since 1601
  char name[kListNameSize];
};

struct VerifiedRecord {
  unsigned count;
  VerifiedFile files[kMaxListedFiles];
};

// Reads the `length` bytes of a record: every well-formed line ending in a
// line feed, up to kMaxListedFiles; anything else is skipped.
void parse_verified_record(const char* text, unsigned length, VerifiedRecord* record);
// The record's text, lines ending CR LF; 0 when it does not fit `size`.
unsigned format_verified_record(const VerifiedRecord& record, char* text, unsigned size);

// launcher.verified in the current folder; an empty record when there is
// none or it cannot be read. Reads at most kVerifiedRecordMaxBytes.
void read_verified_record(VerifiedRecord* record);
// Writes the record whole under a temporary name, then moves it into
// place, so a kill leaves the old record or the new one. False when it
// could not be written (the next start then hashes more).
bool write_verified_record(const VerifiedRecord& record);

// Whether `record` holds `name` (ignoring letter case) with this size, this
// last-write time and this SHA-256.
bool record_vouches(const VerifiedRecord& record, const char* name, uint64_t size,
                    uint64_t last_write, const unsigned char* sha256);

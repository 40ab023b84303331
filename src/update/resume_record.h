// update.part: what a later start needs to go on with a download that a
// killed launcher left in update.tmp. Text a person can read, one
// "key=value" a line:
//
//     version=1.0.6
//     address=http://updates.example.org/karvend2/patch.exe
//     validator="5f1b-4000000"
//     length=67108864
//
// `validator` is the strong ETag of the answer whose bytes update.tmp holds,
// or its Last-Modified when it had no such ETag; `address` is where that
// answer came from, and `length` the whole patch's length.
#pragma once

#include <stddef.h>

#include "update/version_file.h"

const size_t kValidatorSize = 256;  // at most 255 characters; a longer one is not kept

struct ResumeRecord {
  char version[32];
  char address[kAddressSize];
  char validator[kValidatorSize];
  unsigned length;
};

// The record's text, each line ending in a line feed (the file is written in
// text mode, so CR LF on disk). False when it does not fit in `size`.
bool format_resume_record(const ResumeRecord& record, char* text, size_t size);

// Reads the `length` bytes of an update.part. Takes only a whole record:
// exactly the four keys, each once, every line ending CR LF, no value over
// its buffer, no control character, a length of 1 to 4294967295. Anything
// else is no record, and `record` is then undefined.
bool parse_resume_record(const char* text, size_t length, ResumeRecord* record);

// update.part in the current folder.
bool read_resume_record(ResumeRecord* record);
bool write_resume_record(const ResumeRecord& record);
void remove_resume_record();

// The launcher's own small records (launcher.journal, launcher.verified)
// written so that a kill or a power cut never leaves half of one: whole
// under a temporary name, flushed to disk, then moved into place in one
// step.
#pragma once

// Writes the `length` bytes of `text` to a new `name` and waits until they
// are on disk. False when it could not be made or written whole.
bool write_file_through(const char* name, const char* text, unsigned length);

// Replaces `name` with `text` through `temp_name`: the real name holds
// either the old record or the whole new one. False, with the temporary
// file removed, when that failed.
bool replace_record_file(const char* name, const char* temp_name, const char* text,
                         unsigned length);

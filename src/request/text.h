// Bounded text helpers shared by every stage. All texts are NUL-terminated
// byte strings in the ANSI code page.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Equal when the bytes match with A-Z folded onto a-z; no other byte is
// folded and no locale is consulted.
bool equals_ignoring_case(const char* a, const char* b);
// Copies `text` into `buffer` only when it fits whole (with its NUL);
// otherwise leaves `buffer` untouched and returns false.
bool copy_text(char* buffer, size_t size, const char* text);
// Appends `text` to the string in `buffer` only when the result fits whole.
bool append_text(char* buffer, size_t size, const char* text);
// Whether `text` begins with `prefix`, A-Z folded onto a-z.
bool starts_with_ignoring_case(const char* text, const char* prefix);
// Whether the `size` bytes at `text` hold a control character (below 0x20,
// or DEL): such text may go into no header line and no line of a file.
bool has_control_character(const char* text, size_t size);
// Reads the decimal digits at `*cursor` into `*value` and moves the cursor
// past them. False, with the cursor left where it was, when there is no
// digit or the number does not fit in 32 bits.
bool scan_decimal(const char** cursor, unsigned* value);
// `value` in decimal into `text`, which holds at least kDecimalSize bytes:
// the C library of the oldest systems the launcher runs on has no portable
// 64-bit format.
const size_t kDecimalSize = 21;
void format_decimal(uint64_t value, char* text);

// A SHA-256 as the list, the journal, launcher.verified and the servers'
// file names spell it: 64 lower-case hex digits, one spelling a digest.
const unsigned kDigestHexLength = 64;
// Reads the 64 characters at `hex` into `digest`; false, with `digest`
// undefined, when one is not a lower-case hex digit.
bool read_digest_hex(const char* hex, unsigned char digest[32]);
// Writes `digest` as 64 characters at `hex`, with no NUL after them.
void write_digest_hex(const unsigned char digest[32], char* hex);
// Whether `name` names a file or folder inside the game folder and nothing
// else, spelt as Windows keeps it: not empty, no drive, no leading, doubled
// or trailing backslash, no part that ends in a dot or a blank ("." and
// "..", which Windows also reads into "...", and "x." for "x"), none of
// < > : " / | ? * and no control character.
bool is_game_folder_name(const char* name);

// `bytes` as megabytes (MiB) with one decimal, rounded up, so a single byte
// reads "0.1" and nothing to download never reads as nothing.
void format_megabytes(uint64_t bytes, char* text, size_t size);

// launcher.ini, section "settings": read only, never cached, never written.
#pragma once

// Reads `key` into `buffer`, or `fallback` when the key or the file is
// missing. Cuts at size - 1 characters; always NUL-terminated.
void read_setting(const char* key, const char* fallback, char* buffer, unsigned size);

// True unless "DisableInetUpdate" is "Yes" in any letter case.
bool update_enabled();

// True unless "VerifyFiles" is "No" in any letter case: a player who changes
// the modification's files on purpose turns the check against the list off.
bool verify_files_enabled();

// Whether `key` (read with `fallback` into a buffer of `size`) equals
// `expected` ignoring the case of A-Z.
bool setting_is(const char* key, const char* fallback, unsigned size, const char* expected);

// The keys the launcher reads, in the order the player's guide lists them;
// null past the last.
const char* known_setting(unsigned index);
// Whether the launcher reads `key` (compared ignoring case, as Windows
// compares keys).
bool is_known_setting(const char* key);

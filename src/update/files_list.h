// files.txt: the signed list of the modification's files a launcher checks
// the folder against and repairs from. Read as strictly as the modder's
// scripts read it: one line that breaks a rule refuses the whole list.
//
//   version<TAB>V                        (CR LF)
//   <sha256, 64 lower-case hex><TAB><size, no leading 0><TAB><name>   (CR LF)
//   ... 1 to 64 file lines, at most 65,535 bytes in all
//
// A name is one of the modification's own files by its inactive name (its
// archives, the packs', a language archive, its textures), relative to the
// game folder, backslash between folders. Each file is served as
// "files/<sha256>" beside the list's address.
#pragma once

#include <stdint.h>

const unsigned kMaxListedFiles = 64;
const unsigned kListNameSize = 512;      // a name of at most 511 characters
const unsigned kFilesListMaxBytes = 65535;

struct ListedFile {
  unsigned char sha256[32];
  uint64_t size;                // bytes; never 0
  char name[kListNameSize];     // as the list writes it
};

struct FilesList {
  char version[32];             // the installed version the list holds for
  unsigned count;
  ListedFile files[kMaxListedFiles];
};

// Whether the launcher may check and write `name`: one of the modification's
// own files the launcher's tables name (in any letter case), never a host
// file, a folder or a name outside the game folder. Given by the caller,
// which knows the tables.
typedef bool (*ListedNameCheck)(const char* name);

// Reads the `length` bytes of `text` (any bytes) into `list`. False, with
// `list` empty, when any rule is broken: the first line, a field, a name
// `known` refuses, a name twice (ignoring letter case), no file line, more
// than kMaxListedFiles, more than kFilesListMaxBytes bytes.
bool parse_files_list(const char* text, unsigned length, ListedNameCheck known, FilesList* list);

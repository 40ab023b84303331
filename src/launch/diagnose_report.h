// The report of "-diagnose": what was found in, around and about the game
// folder, and for each problem what to do. Plain data in, text out, so every
// line of it is decided here and checked on any host; launch/diagnose.cpp
// gathers the facts.
#pragma once

#include <stdint.h>

#include "swap/activation_plan.h"
#include "update/files_list.h"
#include "update/version_check.h"

// Whose an archive is decides what to reinstall when it is missing.
enum ArchiveOwner {
  kOwnedByGame,      // the host's own archives, moved aside for a run
  kOwnedByMod,       // the modification's archives
  kOwnedByPack,      // an expansion pack's: only needed with its option
  kLanguageOfMod,    // the modification's archive for the game's language
};

struct ArchiveFacts {
  const char* inactive;     // not owned: the tables' names or the facts' own
  const char* active;
  ArchiveOwner owner;
  const char* pack_option;  // kOwnedByPack: the option that activates it
  bool inactive_present;
  bool active_present;
  bool in_journal;          // launcher.journal lists the pair
};

const unsigned kMaxArchiveFacts = 24;
const unsigned kMaxUnknownKeys = 8;
const unsigned kShownKeySize = 48;       // an unknown key as kept for the report
const unsigned kReportPathSize = 1024;   // a folder or Unix path, UTF-8
const unsigned kVersionTextSize = 32;    // launcher.ini's "Version" and a server's version
const unsigned kDiagnoseReportSize = 8192;
// The report's prose is wrapped at this many columns; a command, a path or
// an address is never broken, so a line holding one may be longer.
const unsigned kReportColumns = 80;
// Less free space than this on the game's disk is a problem: an update
// saves its patch in the game folder.
const uint64_t kLowDiskSpaceBytes = 100ull * 1024 * 1024;
// Missing or damaged files named in the report; the count says the rest.
const unsigned kMaxShownDamaged = 8;

struct DiagnoseFacts {
  // The folder.
  bool folder_entered;                  // the program's folder became the working folder
  char folder[kReportPathSize];         // the working folder; empty when unknown
  const char* target_program;           // generals.exe or worldbuilder.exe
  bool target_present;

  // launcher.ini.
  bool ini_present;
  bool settings_section;                // it has a [settings] section
  char version[kVersionTextSize];       // "Version"; empty when missing
  bool updates_disabled;                // DisableInetUpdate=Yes
  char unknown_keys[kMaxUnknownKeys][kShownKeySize];
  unsigned unknown_key_count;           // all of them, also those not kept

  // Writing in the folder.
  bool can_write;                       // a test file was created and written
  bool test_file_removed;
  bool free_space_known;
  uint64_t free_bytes;

  // Wine; all empty on Windows.
  char wine_version[32];
  char wine_prefix[kReportPathSize];    // Unix path of the running prefix
  char unix_folder[kReportPathSize];    // Unix path of the working folder

  // The game's language.
  bool language_found;                  // usable, in the 32-bit view
  char language[kMaxLanguageLength + 1];
  bool language_64_found;               // usable, in the 64-bit view
  char language_64[kMaxLanguageLength + 1];
  char language_inactive[kPlanNameSize];  // the archive's names, for archives[]
  char language_active[kPlanNameSize];

  // Every archive a run may rename, in the activation's order.
  ArchiveFacts archives[kMaxArchiveFacts];
  unsigned archive_count;
  bool journal_present;

  // Updates.
  const char* update_address;           // empty: none built in
  bool update_key;                      // signed updates only
  bool update_checked;                  // the server was asked
  UpdateDecision decision;              // what the run would do with the answer
  unsigned http_status;                 // the version file's, when it was answered
  unsigned signature_status;            // its signature's, when that was asked for
  char offered_version[kVersionTextSize];

  // The list of the modification's files the version file names.
  bool verify_disabled;                 // VerifyFiles=No
  bool list_named;                      // a signed version file names one
  ListFetch list_fetched;               // how its fetch ended
  char list_version[kVersionTextSize];  // the version it holds for, when fetched
  bool list_checked;                    // the folder was checked against it
  unsigned listed_counted;              // files a plain start checks
  unsigned damaged_count;               // of those, missing or damaged
  char damaged[kMaxShownDamaged][kListNameSize];
  uint64_t repair_bytes;                // what a repair downloads
};

// The report for `facts` into `text` (`size` bytes, UTF-8, lines ending in
// "\n"). Each finding starts a line; a finding longer than kReportColumns
// goes on in lines indented by two blanks, and a command it gives stands on
// a line of its own. Only whole findings go in; when the rest does not fit, a
// last line says so. True when every check is OK.
bool format_diagnose_report(const DiagnoseFacts& facts, char* text, unsigned size);

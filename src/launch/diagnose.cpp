#include "launch/diagnose.h"

#include <string.h>

#include "launch/deliverable.h"
#include "launch/diagnose_report.h"
#include "launch/repair_offer.h"
#include "launch/run_plan.h"
#include "platform/platform.h"
#include "request/command_line.h"
#include "request/player_texts.h"
#include "request/settings.h"
#include "request/text.h"
#include "swap/journal.h"
#include "swap/mod_files.h"
#include "ui/report_window.h"

namespace {

// Made and removed again to learn whether the folder takes new files.
const char kTestFile[] = "launcher.diagnose.tmp";
const char kSettingsFile[] = ".\\launcher.ini";

// Large, so they live outside the stack.
DiagnoseFacts g_facts;
char g_report[kDiagnoseReportSize];
char g_names[4096];  // a list of INI names
FilesList g_list;
RenamePlan g_plan;
FileCheck g_file_check;

// Copies `text` into `buffer` cut to `size` - 1 bytes; always NUL-terminated.
void keep(char* buffer, unsigned size, const char* text) {
  size_t length = strnlen(text, size - 1);
  memcpy(buffer, text, length);
  buffer[length] = '\0';
}

void check_game_folder(DiagnoseFacts* facts, bool in_program_folder) {
  facts->folder_entered = in_program_folder;
  plat_current_folder(facts->folder, sizeof facts->folder);
  facts->target_program = kDefaultTargetProgram;
  facts->target_present = plat_file_exists(kDefaultTargetProgram);
  if (plat_wine_version(facts->wine_version, sizeof facts->wine_version)) {
    plat_wine_paths(facts->wine_prefix, facts->unix_folder, sizeof facts->wine_prefix);
  }
}

// Whether the INI name list in g_names holds `name`, ignoring case.
bool names_hold(const char* name) {
  for (const char* p = g_names; *p != '\0'; p += strlen(p) + 1) {
    if (equals_ignoring_case(p, name)) return true;
  }
  return false;
}

void check_settings(DiagnoseFacts* facts) {
  facts->ini_present = plat_file_exists("launcher.ini");
  plat_read_profile_names(nullptr, g_names, sizeof g_names, kSettingsFile);
  facts->settings_section = names_hold("settings");
  read_setting("Version", "", facts->version, sizeof facts->version);
  facts->updates_disabled = !update_enabled();
  plat_read_profile_names("settings", g_names, sizeof g_names, kSettingsFile);
  for (const char* key = g_names; *key != '\0'; key += strlen(key) + 1) {
    if (is_known_setting(key)) continue;
    if (facts->unknown_key_count < kMaxUnknownKeys) {
      keep(facts->unknown_keys[facts->unknown_key_count], kShownKeySize, key);
    }
    ++facts->unknown_key_count;
  }
}

void check_writing(DiagnoseFacts* facts) {
  PlatHandle file = plat_create_file(kTestFile);
  if (file) {
    unsigned written = 0;
    facts->can_write = plat_write_file(file, "test", 4, &written) && written == 4;
    plat_close_handle(file);
    facts->test_file_removed = plat_delete_file(kTestFile);
  }
  facts->free_space_known = plat_free_disk_space(&facts->free_bytes);
}

void check_language(DiagnoseFacts* facts) {
  facts->language_found = read_language(facts->language);
  facts->language_64_found = read_language_64(facts->language_64);
  if (facts->language_found) {
    language_archive_names(facts->language, facts->language_inactive, facts->language_active);
  }
}

void add_archive(DiagnoseFacts* facts, const char* inactive, const char* active,
                 ArchiveOwner owner, const char* pack_option) {
  if (facts->archive_count >= kMaxArchiveFacts) return;
  ArchiveFacts& archive = facts->archives[facts->archive_count++];
  archive.inactive = inactive;
  archive.active = active;
  archive.owner = owner;
  archive.pack_option = pack_option;
  archive.inactive_present = plat_file_exists(inactive);
  archive.active_present = plat_file_exists(active);
  archive.in_journal = archive.active_present && journal_lists(inactive, active);
}

// In the order of the activation: the base table, the packs, the language.
void check_archives(DiagnoseFacts* facts) {
  const char* inactive;
  const char* active;
  for (unsigned i = 0; base_pair(i, &inactive, &active); ++i) {
    add_archive(facts, inactive, active, i < kHostOwnPairs ? kOwnedByGame : kOwnedByMod,
                nullptr);
  }
  PackArchive pack;
  for (unsigned i = 0; pack_archive(i, &pack); ++i) {
    add_archive(facts, pack.inactive, pack.active, kOwnedByPack, pack.option);
  }
  if (facts->language_found && facts->language_inactive[0] != '\0') {
    add_archive(facts, facts->language_inactive, facts->language_active, kLanguageOfMod, nullptr);
  }
  facts->journal_present = plat_file_exists(kJournalFile);
}

// The list the version file names, and the folder against it as a plain
// start checks it (no pack, the registry's language), hashing only what
// launcher.verified cannot vouch for; nothing is downloaded.
void check_files(DiagnoseFacts* facts, const UpdateInfo& info) {
  facts->verify_disabled = !verify_files_enabled();
  if (facts->verify_disabled) return;
  facts->list_named = true;
  facts->list_fetched = fetch_files_list(info.files_address, kBuiltInUpdateKey, is_mod_file_name,
                                         &g_list);
  if (facts->list_fetched != kListFetched) return;
  keep(facts->list_version, sizeof facts->list_version, g_list.version);
  if (strcmp(g_list.version, facts->version) != 0) return;
  facts->list_checked = true;
  parse_arguments("", kDefaultTargetProgram);
  plan_run(g_launch_request, &g_plan);
  begin_file_check(&g_file_check, g_list, g_plan, false);
  run_file_check(&g_file_check);
  const FolderCheck& found = g_file_check.result;
  facts->repair_bytes = found.download_bytes;
  for (unsigned i = 0; i < g_list.count; ++i) {
    if (!g_file_check.counts[i]) continue;
    ++facts->listed_counted;
    if (!needs_repair(found.state[i])) continue;
    if (facts->damaged_count < kMaxShownDamaged) {
      keep(facts->damaged[facts->damaged_count], kListNameSize, g_list.files[i].name);
    }
    ++facts->damaged_count;
  }
}

void check_updates(DiagnoseFacts* facts) {
  facts->update_address = kVersionFileAddress;
  facts->update_key = kBuiltInUpdateKey.size != 0;
  // A release without an address asks no server, here neither.
  if (kVersionFileAddress[0] == '\0' || facts->updates_disabled) return;
  UpdateInfo info;
  char mode[kModeSize] = "";
  facts->update_checked = true;
  FetchOutcome fetched = fetch_update_info(kVersionFileAddress, kBuiltInUpdateKey, &info, mode,
                                           &facts->http_status, &facts->signature_status);
  // The run's own rule, over the version launcher.ini names, as the run reads it.
  facts->decision = decide_update(fetched, facts->version, info, mode, facts->update_key);
  if (fetched == kFetched) {
    keep(facts->offered_version, sizeof facts->offered_version, info.remote_version);
  }
  if (names_files_list(fetched, kBuiltInUpdateKey, info)) {
    check_files(facts, info);
  }
}

}  // namespace

int run_diagnose(bool in_program_folder) {
  memset(&g_facts, 0, sizeof g_facts);
  check_game_folder(&g_facts, in_program_folder);
  check_settings(&g_facts);
  check_writing(&g_facts);
  check_language(&g_facts);
  check_archives(&g_facts);
  check_updates(&g_facts);
  bool all_ok = format_diagnose_report(g_facts, g_report, sizeof g_report);
  // First to the terminal or the console it was started from, if any, so
  // the text is there while the window is open.
  plat_print(g_report);
  show_report_window(g_report, kCheckCaption);
  return all_ok ? kExitDiagnosedOk : kExitDiagnosedProblems;
}

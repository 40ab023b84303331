#include "update/patch_download.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/player_texts.h"
#include "request/text.h"
#include "update/resume_record.h"
#include "update/transfer.h"
#include "update/version_check.h"

namespace {

const char kTempFile[] = "update.tmp";
const char kScriptFile[] = "launcher.bat";

// Runs the patch once the folder's lock is free, holding the lock itself
// while the patch runs, so no launcher starts on a half-patched folder and
// the patch never runs over a live game; then deletes itself. Formatted with
// the patch, the lock, the script's own name and the lock again.
//
// The lock is held through a redirection: "call :l3 >launcher.lck" opens the
// file for writing, which the lock's holder (shared for reading only)
// refuses, and a command whose redirection fails is not run, so "held" is
// set only when the script holds the lock. The patch's output lands in the
// lock, deleted after it. While it waits, the script holds its own file open
// (the input of ":l5"), which tells a launcher that it waits.
//
// Every external command is named by its full path in the system folder:
// the command interpreter looks in the current folder, the game folder,
// first. A try a second (ping's pause between its two echoes), 600 tries:
// after ten minutes of a held lock it gives up without running the patch,
// and the next start offers the update again. It deletes nothing but the
// lock it held and itself, so nothing of the player's can be lost, whatever
// happens to it. Written in text mode, so each line but the last ends CR CR
// LF on disk.
const char kScriptTemplate[] =
    "@echo off\r\nset held=\r\ngoto l0\r\n"
    ":l3\r\nset held=1\r\n%s <nul\r\ngoto :eof\r\n"
    ":l5\r\nset n=0\r\n:l1\r\ncall :l3 >%s\r\nif defined held goto :eof\r\n"
    "set /a n+=1\r\nif %%n%% GTR 600 goto :eof\r\n"
    "\"%%SystemRoot%%\\System32\\ping.exe\" -n 2 127.0.0.1 >nul\r\ngoto l1\r\n"
    ":l0\r\ncall :l5 <%s\r\nif defined held del %s\r\ndel %%0";

// The patch's own state beside the transfer: the validator of update.tmp's
// bytes and the address that gave it; empty when there is none.
struct PatchTransfer {
  Transfer t;
  char validator[kValidatorSize];
  char validator_address[kAddressSize];
};

const char* address_at(unsigned index) {
  return index == 0 ? g_update_info.update_address : g_update_info.mirrors[index - 1];
}

unsigned address_count() { return 1 + g_update_info.mirror_count; }

// The patch's length: the file's and the dialog's.
void set_total(Transfer* t, uint64_t total) {
  t->length = total;
  set_shown_total(t, total);
}

// The answer's validator: a strong ETag, else Last-Modified; empty when it
// has neither. A weak ETag never names the exact bytes, so it cannot vouch
// for a range.
void answer_validator(PlatHandle request, char* validator) {
  bool found = (plat_http_header(request, kHeaderETag, validator, kValidatorSize) &&
                strncmp(validator, "W/", 2) != 0) ||
               plat_http_header(request, kHeaderLastModified, validator, kValidatorSize);
  // It goes back to the server in a header line and into update.part.
  if (!found || has_control_character(validator, strlen(validator))) validator[0] = '\0';
}

void remember_validator(PatchTransfer* p, const char* validator, const char* address) {
  copy_text(p->validator, sizeof p->validator, validator);
  copy_text(p->validator_address, sizeof p->validator_address, address);
  if (p->validator[0] == '\0') return;
  ResumeRecord record;
  copy_text(record.version, sizeof record.version, g_update_info.remote_version);
  copy_text(record.address, sizeof record.address, address);
  copy_text(record.validator, sizeof record.validator, validator);
  record.length = static_cast<unsigned>(p->t.length);
  write_resume_record(record);
}

// Goes on with what a killed launcher left, when update.part names this
// version and one of its addresses and update.tmp holds part of the patch.
// Anything else starts over.
void resume_from_record(PatchTransfer* p) {
  Transfer* t = &p->t;
  ResumeRecord record;
  bool offered = false;
  if (read_resume_record(&record) &&
      strcmp(record.version, g_update_info.remote_version) == 0) {
    for (unsigned i = 0; i < address_count(); ++i) {
      if (strcmp(record.address, address_at(i)) == 0) offered = true;
    }
  }
  uint64_t size = 0;
  if (offered) t->file = plat_open_file_at_end(kTempFile, &size);
  if (t->file && size > 0 && size < record.length) {
    set_total(t, record.length);
    t->received = t->furthest = size;
    copy_text(p->validator, sizeof p->validator, record.validator);
    copy_text(p->validator_address, sizeof p->validator_address, record.address);
    return;
  }
  close_transfer_file(t);
  remove_resume_record();
}

// Whether `address` gave the validator of update.tmp's bytes.
bool validator_is_from(const PatchTransfer* p, const char* address) {
  return p->validator[0] != '\0' && strcmp(address, p->validator_address) == 0;
}

// The header lines that ask `address` for the rest of the patch; false when
// it is asked for the whole. Bytes go on from another address only when the
// version file's checksum will guard the joined file.
bool range_headers(const PatchTransfer* p, const char* address, char* headers, size_t size) {
  if (p->t.received == 0) return false;
  bool own = validator_is_from(p, address);
  if (!own && g_update_info.checksum_word != kChecksum) return false;
  // update.tmp never holds 4 GiB: the patch's length is refused past that.
  unsigned received = static_cast<unsigned>(p->t.received);
  int length = own ? snprintf(headers, size, "Range: bytes=%u-\r\nIf-Range: %s\r\n", received,
                              p->validator)
                   : snprintf(headers, size, "Range: bytes=%u-\r\n", received);
  return length > 0 && static_cast<size_t>(length) < size;
}

// A 2xx answer with the whole patch: update.tmp starts anew. update.part
// goes first and comes back last, so a kill in between never pairs a
// record with bytes of another answer.
TryResult start_over(PatchTransfer* p, const char* address) {
  Transfer* t = &p->t;
  uint64_t length = 0;
  // An error page carries a length too, and an empty answer is no patch;
  // update.part keeps a length below 4 GiB.
  if (!plat_http_content_length(t->request, &length) || length == 0 || length > 0xFFFFFFFFu) {
    return kTryRefused;
  }
  remove_resume_record();
  close_transfer_file(t);
  t->file = plat_create_file(kTempFile);
  if (!t->file) return kTryNoFile;
  t->received = 0;
  set_total(t, length);
  char validator[kValidatorSize];
  answer_validator(t->request, validator);
  remember_validator(p, validator, address);
  return kTryReading;
}

// A 206 to a range request: only the rest of the same patch goes on from
// update.tmp's end. Any other 206 (another offset, another total, another
// file where the server ignored If-Range) is a failed try, and the next try
// asks for the whole patch, which every server answers alike.
TryResult take_rest(PatchTransfer* p, const char* address) {
  Transfer* t = &p->t;
  char range[96];
  uint64_t first = 0, last = 0, total = 0;
  char validator[kValidatorSize];
  answer_validator(t->request, validator);
  bool own = validator_is_from(p, address);
  if (!plat_http_header(t->request, kHeaderContentRange, range, sizeof range) ||
      !parse_content_range(range, &first, &last, &total) || first != t->received ||
      total != t->length || (own && validator[0] != '\0' && strcmp(validator, p->validator) != 0)) {
    t->received = 0;
    return kTryFailed;
  }
  // From now on this address's own validator guards the bytes.
  if (!own && validator[0] != '\0') remember_validator(p, validator, address);
  return kTryReading;
}

// One request to `address`, for the rest of the patch where it can be had.
TryResult try_once(Transfer* t, const char* address, void* context) {
  PatchTransfer* p = static_cast<PatchTransfer*>(context);
  char headers[kValidatorSize + 64];
  bool ranged = range_headers(p, address, headers, sizeof headers);
  unsigned status = 0;
  TryResult sent = send_request(t, address, ranged ? headers : nullptr, &status);
  if (sent != kTryReading) return sent;
  TryResult result = status != 206 ? start_over(p, address)
                     : ranged      ? take_rest(p, address)
                                   : kTryFailed;
  return result == kTryReading ? read_body(t) : result;
}

// The last byte is in: update.tmp is closed before the last looks at the
// dialog, so a cancel that lands later finds it free to delete, and one
// that landed during the last read or the checksum is seen here.
DownloadOutcome finish(Transfer* t) {
  if (g_update_info.checksum_word == kChecksum) {
    TryResult checked = check_downloaded_file(t, kTempFile, g_update_info.checksum);
    if (checked == kTryCancelled) return kCancelled;
    if (checked == kTryFailed) return kBadChecksum;
  } else {
    close_transfer_file(t);
    if (!plat_window_exists(t->dialog)) return kCancelled;
  }
  remove_resume_record();
  return kComplete;
}

// Downloads the patch into update.tmp from its address, then from each
// mirror in turn. Leaves handles for close_transfer whatever the outcome.
DownloadOutcome download(PatchTransfer* p) {
  Transfer* t = &p->t;
  // A download may take long on a slow line; Cancel ends it, not a time-out.
  t->internet = plat_internet_open("LAUNCHER", 0);
  if (!t->internet) return kNoInternet;
  resume_from_record(p);
  TryResult result = kTryFailed;
  for (unsigned i = 0; i < address_count(); ++i) {
    result = download_from(t, address_at(i), try_once, p);
    if (result != kTryFailed && result != kTryRefused) break;
  }
  switch (result) {
    case kTryComplete:
      return finish(t);
    case kTryCancelled:
      return kCancelled;
    case kTryNoFile:
      return kNoTempFile;
    default:
      return kNoInternet;
  }
}

}  // namespace

namespace {

// "patch_<version>.exe" into `name`; false for a version unfit for a file
// name, which the version check never offers: this keeps one out of the
// script even if it got here.
bool patch_file_name(char* name, size_t size) {
  if (!version_is_safe_for_file_name(g_update_info.remote_version)) return false;
  int length = snprintf(name, size, "patch_%s.exe", g_update_info.remote_version);
  return length > 0 && static_cast<size_t>(length) < size;
}

// Writes the script for `patch_file` and starts it, and ends the process
// with 0; returns only when that failed, with the reason.
DownloadOutcome start_script(const char* patch_file) {
  char script[kPatchScriptSize];
  if (!format_patch_script(patch_file, script, sizeof script)) return kNoTempFile;
  if (!plat_write_text_file(kScriptFile, script)) return kNoTempFile;

  // The script waits on launcher.lck, which this run holds until it ends.
  PlatHandle process = nullptr;
  if (!plat_start_process(kScriptFile, nullptr, true, &process)) return kNoLaunch;
  plat_close_handle(process);
  plat_exit_process(0);
}

}  // namespace

DownloadOutcome install_patch() {
  char patch_file[128];  // "patch_" + at most 31 characters + ".exe"
  if (!patch_file_name(patch_file, sizeof patch_file)) return kNoTempFile;
  plat_delete_file(patch_file);
  if (!plat_rename(kTempFile, patch_file)) return kNoTempFile;
  return start_script(patch_file);
}

bool patch_script_waiting() { return plat_file_in_use(kScriptFile); }

bool waiting_patch_matches() {
  char patch_file[128];
  // Only bytes the version file vouches for run again: without its checksum
  // the patch is downloaded anew.
  unsigned char digest[32];
  return patch_file_name(patch_file, sizeof patch_file) &&
         g_update_info.checksum_word == kChecksum && plat_file_exists(patch_file) &&
         plat_sha256_file(patch_file, digest) && memcmp(digest, g_update_info.checksum, 32) == 0;
}

DownloadOutcome install_waiting_patch() {
  char patch_file[128];
  if (!patch_file_name(patch_file, sizeof patch_file)) return kNoTempFile;
  return start_script(patch_file);
}

bool format_patch_script(const char* patch_file, char* script, size_t size) {
  int length = snprintf(script, size, kScriptTemplate, patch_file, kLockFile, kScriptFile,
                        kLockFile);
  return length >= 0 && static_cast<size_t>(length) < size;
}

void download_worker(void* parameter) {
  const DownloadJob* job = static_cast<const DownloadJob*>(parameter);
  // On the worker's own stack (a thread's megabyte), so no path can leak it,
  // not even a process ended mid-download.
  char buffer[kTransferBufferSize];
  PatchTransfer p = {};
  Transfer& t = p.t;
  t.dialog = job->dialog;
  t.buffer = buffer;
  DownloadOutcome outcome = download(&p);
  close_transfer(&t);
  // Nothing of a download that did not complete stays behind. The worker
  // deletes it itself: the dialog's thread cannot delete a file the worker
  // still held when the dialog ended.
  if (outcome != kComplete) discard_download();
  // The worker never installs: it tells the dialog, whose thread installs
  // once the dialog has ended that way. A cancel that comes first wins.
  if (outcome == kComplete) {
    plat_end_dialog_from_worker(t.dialog, kDownloadComplete);
    return;
  }
  if (outcome == kCancelled) return;
  // A dialog the player already closed can own no message box.
  job->report(plat_window_exists(t.dialog) ? t.dialog : nullptr, outcome);
  plat_end_dialog_from_worker(t.dialog, kDownloadFailed);
}

void discard_download() {
  // A worker still writing deletes them itself when it sees the dialog gone.
  if (plat_file_exists(kTempFile)) plat_delete_file(kTempFile);
  remove_resume_record();
}

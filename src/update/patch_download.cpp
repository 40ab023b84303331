#include "update/patch_download.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "update/version_check.h"

namespace {

const char kTempFile[] = "update.tmp";
const char kScriptFile[] = "launcher.bat";
const char kLockFile[] = "launcher.lck";

// Waits until the launcher has ended, for 30 seconds at most, runs the
// patch, then deletes itself. The launcher holds launcher.lck open without
// sharing until its process ends, so the script's delete of it fails until
// then; the script touches no other file, so nothing of the player's can be
// lost, whatever happens to it. ping is the one pause every Windows has.
// Written in text mode, so each line but the last ends CR CR LF on disk.
const char kScriptTemplate[] =
    "set n=0\r\n:l1\r\ndel launcher.lck\r\nif not EXIST launcher.lck goto l2\r\n"
    "set /a n+=1\r\nif %%n%% GTR 30 goto l2\r\nping -n 2 127.0.0.1 >nul\r\ngoto l1\r\n"
    ":l2\r\n%s\r\ndel %%0";

// Each progress message is a round trip to the dialog's thread and a
// repaint; ten a second are plenty for the eye and keep them off the
// transfer's path.
const unsigned kProgressIntervalMs = 100;

struct Transfer {
  PlatWindow dialog;
  unsigned bar_shift;      // the bar's range is an int: a length past 2 GiB is halved
  unsigned last_progress;  // tick of the last progress shown
  char* buffer;            // 64 KiB, owned by the worker
  PlatHandle internet;
  PlatHandle request;
  PlatHandle file;         // update.tmp while open
};

void close_transfer(Transfer* t) {
  if (t->file) plat_close_handle(t->file);
  if (t->request) plat_internet_close(t->request);
  if (t->internet) plat_internet_close(t->internet);
  t->file = t->request = t->internet = nullptr;
}

// Shows the byte count and the bar's position: the first and the last time,
// and in between at most every kProgressIntervalMs.
void show_progress(Transfer* t, unsigned received, unsigned length) {
  unsigned now = plat_tick_count();
  bool due = received == 0 || received >= length || now - t->last_progress >= kProgressIntervalMs;
  if (!due) return;
  t->last_progress = now;
  char text[128];  // the byte count; never longer than 23 characters
  snprintf(text, sizeof text, "%u/%u bytes", received, length);
  plat_send_item_message(t->dialog, kByteCountId, kMsgSetText, 0, reinterpret_cast<intptr_t>(text));
  plat_send_item_message(t->dialog, kProgressBarId, kPbmSetPos,
                         static_cast<uintptr_t>(received >> t->bar_shift), 0);
}

// A complete update.tmp, checked against the version file's checksum when it
// has one; a patch that does not match is deleted.
DownloadOutcome checked(Transfer* t) {
  if (g_update_info.checksum_word != kChecksum) return kComplete;
  plat_close_handle(t->file);
  t->file = nullptr;
  unsigned char digest[32];
  if (plat_sha256_file(kTempFile, digest) && memcmp(digest, g_update_info.checksum, 32) == 0) {
    return kComplete;
  }
  plat_delete_file(kTempFile);
  return kBadChecksum;
}

// Downloads the update address into update.tmp. Leaves handles for
// close_transfer whatever the outcome.
DownloadOutcome download(Transfer* t) {
  // A download may take long on a slow line; Cancel ends it, not a time-out.
  t->internet = plat_internet_open("LAUNCHER", 0);
  if (!t->internet) return kNoInternet;
  t->request = plat_internet_open_url(t->internet, g_update_info.update_address);
  if (!t->request) return kNoInternet;
  unsigned length = 0;
  if (!plat_http_content_length(t->request, &length)) return kNoInternet;
  // An error page carries a length too, and an empty answer is no patch.
  unsigned status = 0;
  if (!plat_http_status(t->request, &status) || status < 200 || status > 299) return kNoInternet;
  if (length == 0) return kNoInternet;

  while ((length >> t->bar_shift) > 0x7FFFFFFFu) ++t->bar_shift;
  plat_send_item_message(t->dialog, kProgressBarId, kPbmSetRange32, 0,
                         static_cast<intptr_t>(length >> t->bar_shift));
  t->file = plat_create_file(kTempFile);
  if (!t->file) return kNoTempFile;

  unsigned received = 0;
  while (plat_window_exists(t->dialog)) {
    show_progress(t, received, length);
    unsigned read = 0;
    if (!plat_internet_read(t->request, t->buffer, kTransferBufferSize, &read)) return kNoInternet;
    if (read == 0) return received == length ? checked(t) : kNoInternet;
    unsigned written = 0;
    // A patch with a hole must never run: a short write ends the download.
    if (!plat_write_file(t->file, t->buffer, read, &written) || written != read) {
      close_transfer(t);
      plat_delete_file(kTempFile);
      return kNoTempFile;
    }
    received += read;
  }
  return kCancelled;
}

}  // namespace

DownloadOutcome install_patch() {
  // The version check offers no version unfit for a file name; this keeps
  // such a version out of the script even if it got here.
  if (!version_is_safe_for_file_name(g_update_info.remote_version)) return kNoTempFile;
  char patch_file[128];  // "patch_" + at most 31 characters + ".exe"
  snprintf(patch_file, sizeof patch_file, "patch_%s.exe", g_update_info.remote_version);
  plat_delete_file(patch_file);
  if (!plat_rename(kTempFile, patch_file)) return kNoTempFile;

  char script[kPatchScriptSize];
  if (!format_patch_script(patch_file, script, sizeof script)) return kNoTempFile;
  if (!plat_write_text_file(kScriptFile, script)) return kNoTempFile;

  // Held until the process ends, when the system closes it; a lock that
  // cannot be made only means the patch does not wait.
  PlatHandle lock = plat_create_file(kLockFile);
  PlatHandle process = nullptr;
  if (!plat_start_process(kScriptFile, nullptr, true, &process)) {
    if (lock) {
      plat_close_handle(lock);
      plat_delete_file(kLockFile);
    }
    return kNoLaunch;
  }
  plat_close_handle(process);
  plat_exit_process(0);
}

bool format_patch_script(const char* patch_file, char* script, size_t size) {
  int length = snprintf(script, size, kScriptTemplate, patch_file);
  return length >= 0 && static_cast<size_t>(length) < size;
}

void download_worker(void* parameter) {
  const DownloadJob* job = static_cast<const DownloadJob*>(parameter);
  Transfer t = {};
  t.dialog = job->dialog;
  t.buffer = static_cast<char*>(malloc(kTransferBufferSize));
  DownloadOutcome outcome = t.buffer ? download(&t) : kNoInternet;
  close_transfer(&t);
  free(t.buffer);
  // After a cancel nothing of the download may stay behind.
  if (outcome == kCancelled) plat_delete_file(kTempFile);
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
  // A worker still writing deletes update.tmp itself when it sees the
  // dialog gone.
  if (plat_file_exists(kTempFile)) plat_delete_file(kTempFile);
}

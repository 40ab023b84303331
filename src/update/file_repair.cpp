#include "update/file_repair.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/text.h"
#include "update/transfer.h"

namespace {

const char kPartSuffix[] = ".part";
const char kFilesFolder[] = "files/";
const size_t kPartNameSize = kListNameSize + 8;

// One file of the list on its way into its part.
struct FileFetch {
  const ListedFile* file;
  char part[kPartNameSize];
  // The part's first bytes came from a killed launcher, not from this
  // download: a checksum that fails may be their fault, not the address's.
  bool resumed;
  bool bad_download;  // some address sent bytes of another SHA-256
};

TryResult start_over(Transfer* t, FileFetch* fetch) {
  uint64_t length = 0;
  // An error page with a 2xx status has another length: not this file.
  if (!plat_http_content_length(t->request, &length) || length != fetch->file->size) {
    return kTryRefused;
  }
  close_transfer_file(t);
  t->file = plat_create_file(fetch->part);
  if (!t->file) return kTryNoFile;
  t->received = 0;
  fetch->resumed = false;
  return kTryReading;
}

// Only the rest of the same file goes on from the part's end; any other 206
// is a failed try, and the next asks for the whole file.
TryResult take_rest(Transfer* t) {
  char range[96];
  uint64_t first = 0, last = 0, total = 0;
  if (!plat_http_header(t->request, kHeaderContentRange, range, sizeof range) ||
      !parse_content_range(range, &first, &last, &total) || first != t->received ||
      total != t->length) {
    t->received = 0;
    return kTryFailed;
  }
  return kTryReading;
}

// The whole file asked from `address`, or the rest of it when the part
// holds some. The address names the content by its hash, so any part of
// the right file goes on from any address: no validator is needed.
TryResult try_file_once(Transfer* t, const char* address, void* context) {
  FileFetch* fetch = static_cast<FileFetch*>(context);
  char headers[64];
  bool ranged = t->received > 0;
  if (ranged) {
    char offset[24];
    format_decimal(t->received, offset);
    snprintf(headers, sizeof headers, "Range: bytes=%s-\r\n", offset);
  }
  unsigned status = 0;
  TryResult sent = send_request(t, address, ranged ? headers : nullptr, &status);
  if (sent != kTryReading) return sent;
  TryResult result = status != 206 ? start_over(t, fetch) : ranged ? take_rest(t) : kTryFailed;
  return result == kTryReading ? read_body(t) : result;
}

// Whether the closed part holds the list's file; a part that does not is
// deleted. kTryCancelled when the dialog went meanwhile.
TryResult check_part(Transfer* t, FileFetch* fetch) {
  TryResult checked = check_downloaded_file(t, fetch->part, fetch->file->sha256);
  if (checked != kTryFailed) return checked;
  plat_delete_file(fetch->part);
  t->received = t->furthest = 0;
  return kTryFailed;
}

// Goes on with a part a killed launcher left: one shorter than the file
// goes on from its end, one of the file's size is only checked; anything
// else is made anew.
TryResult take_left_part(Transfer* t, FileFetch* fetch) {
  uint64_t size = 0;
  t->file = plat_open_file_at_end(fetch->part, &size);
  if (t->file && size == fetch->file->size) return check_part(t, fetch);
  if (t->file && size > 0 && size < fetch->file->size) {
    t->received = t->furthest = size;
    fetch->resumed = true;
    return kTryReading;
  }
  close_transfer_file(t);
  return kTryFailed;
}

// The address of the file beside the `index`th address the list may be had
// from: the list's own, then each mirror's. False past the last one, and
// with `address` empty for one the file's address does not fit.
bool address_beside(const RepairJob& job, unsigned index, const ListedFile& file,
                    char* address) {
  if (index > job.info->mirror_count || index > kMaxMirrors) return false;
  const char* base = index == 0 ? job.list_address : job.info->mirrors[index - 1];
  if (!repair_file_address(base, file.sha256, address, kAddressSize)) address[0] = '\0';
  return true;
}

// Downloads one file into its part, then checks it: from the list's
// address, then each mirror's. A part that fails the check is deleted and
// the next address asked; one that went on from a killed launcher's bytes
// is asked anew from the same address first.
TryResult fetch_file(Transfer* t, const RepairJob& job, FileFetch* fetch) {
  t->length = fetch->file->size;
  t->received = t->furthest = 0;
  TryResult result = take_left_part(t, fetch);
  if (result != kTryReading && result != kTryFailed) return result;
  result = kTryFailed;
  char address[kAddressSize];
  for (unsigned i = 0; address_beside(job, i, *fetch->file, address); ++i) {
    if (address[0] == '\0') continue;
    for (;;) {
      result = download_from(t, address, try_file_once, fetch);
      if (result != kTryComplete) break;
      result = check_part(t, fetch);
      if (result != kTryFailed) return result;
      bool resumed = fetch->resumed;
      fetch->resumed = false;
      // Bytes this address sent whole are not the list's file.
      if (!resumed) {
        fetch->bad_download = true;
        break;
      }
    }
    if (result == kTryCancelled || result == kTryNoFile) return result;
  }
  return result;
}

// Every wanted file into its part. Leaves handles for close_transfer
// whatever the outcome.
RepairOutcome download_all(Transfer* t, const RepairJob& job) {
  const FilesList& list = *job.list;
  uint64_t total = 0;
  for (unsigned i = 0; i < list.count; ++i) {
    if (job.wanted[i]) total += list.files[i].size;
  }
  // A download may take long on a slow line; Cancel ends it, not a time-out.
  t->internet = plat_internet_open("LAUNCHER", 0);
  if (!t->internet) return kRepairNoInternet;
  set_shown_total(t, total);
  for (unsigned i = 0; i < list.count; ++i) {
    if (!job.wanted[i]) continue;
    FileFetch fetch = {};
    fetch.file = &list.files[i];
    if (!repair_part_name(fetch.file->name, fetch.part, sizeof fetch.part)) {
      return kRepairNoPartFile;
    }
    switch (fetch_file(t, job, &fetch)) {
      case kTryComplete:
        break;
      case kTryCancelled:
        return kRepairCancelled;
      case kTryNoFile:
        return kRepairNoPartFile;
      default:
        return fetch.bad_download ? kRepairBadDownload : kRepairNoInternet;
    }
    t->shown_before += fetch.file->size;
    t->received = 0;
  }
  return kRepairComplete;
}

}  // namespace

bool repair_file_address(const char* address, const unsigned char sha256[32], char* result,
                         size_t size) {
  size_t end = strcspn(address, "?#");
  // The path begins after "scheme://host"; an address without a path gets
  // one.
  const char* scheme = strstr(address, "://");
  size_t host = scheme && static_cast<size_t>(scheme - address) < end ? scheme - address + 3 : 0;
  size_t base = 0;
  for (size_t i = host; i < end; ++i) {
    if (address[i] == '/') base = i + 1;
  }
  bool slash_missing = base == 0;
  if (slash_missing) base = end;
  // base, its '/' when it has none, "files/", 64 hex digits, NUL.
  if (base + (slash_missing ? 1 : 0) + (sizeof kFilesFolder - 1) + kDigestHexLength + 1 > size) {
    return false;
  }
  memcpy(result, address, base);
  size_t used = base;
  if (slash_missing) result[used++] = '/';
  memcpy(result + used, kFilesFolder, sizeof kFilesFolder - 1);
  used += sizeof kFilesFolder - 1;
  write_digest_hex(sha256, result + used);
  result[used + kDigestHexLength] = '\0';
  return true;
}

bool repair_part_name(const char* name, char* part, size_t size) {
  return copy_text(part, size, name) && append_text(part, size, kPartSuffix);
}

void discard_repair_parts(const FilesList& list, const bool* wanted) {
  char part[kPartNameSize];
  for (unsigned i = 0; i < list.count; ++i) {
    if (wanted[i] && repair_part_name(list.files[i].name, part, sizeof part) &&
        plat_file_exists(part)) {
      plat_delete_file(part);
    }
  }
}

void repair_worker(void* parameter) {
  const RepairJob* job = static_cast<const RepairJob*>(parameter);
  // On the worker's own stack (a thread's megabyte), so no path can leak it,
  // not even a process ended mid-download.
  char buffer[kTransferBufferSize];
  Transfer t = {};
  t.dialog = job->dialog;
  t.buffer = buffer;
  RepairOutcome outcome = download_all(&t, *job);
  close_transfer(&t);
  // Nothing of a repair that did not complete stays behind: the worker
  // deletes it itself, as the dialog's thread cannot delete a part the
  // worker still held when the dialog ended.
  if (outcome != kRepairComplete) discard_repair_parts(*job->list, job->wanted);
  if (outcome == kRepairComplete) {
    plat_end_dialog_from_worker(t.dialog, kDownloadComplete);
    return;
  }
  if (outcome == kRepairCancelled) return;
  // A dialog the player already closed can own no message box.
  job->report(plat_window_exists(t.dialog) ? t.dialog : nullptr, outcome);
  plat_end_dialog_from_worker(t.dialog, kDownloadFailed);
}

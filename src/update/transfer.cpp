#include "update/transfer.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/player_texts.h"
#include "request/text.h"

namespace {

// Each progress message is a round trip to the dialog's thread and a
// repaint; ten a second are plenty for the eye and keep them off the
// transfer's path.
const unsigned kProgressIntervalMs = 100;

// An address gets this many failed tries in a row, with waits of 1, 2, 4 and
// 8 seconds between them, before the next address is asked. Cancel is looked
// for this often during a wait.
const unsigned kTriesPerAddress = 5;
const unsigned kFirstWaitMs = 1000;
const unsigned kCancelPollMs = 100;

// "received/total bytes"; while waiting to reconnect, says so.
void show_byte_count(Transfer* t, bool reconnecting) {
  char text[128];  // never longer than 70 characters
  if (reconnecting && t->shown_total == 0) {
    snprintf(text, sizeof text, "%s", kReconnectingText);
  } else {
    char done[24];
    char total[24];
    format_decimal(t->shown_before + t->received, done);
    format_decimal(t->shown_total, total);
    snprintf(text, sizeof text, reconnecting ? kByteCountReconnectingText : kByteCountText, done,
             total);
  }
  plat_send_item_message(t->dialog, kByteCountId, kMsgSetText, 0, reinterpret_cast<intptr_t>(text));
}

// Waits `ms` before the next try, telling the player; false when the dialog
// went meanwhile.
bool wait_to_reconnect(Transfer* t, unsigned ms) {
  show_byte_count(t, true);
  t->progress_due = true;
  // Timed by the clock: each pause overshoots a little, and thirty of them
  // added up to more than the reconnection itself costs.
  unsigned start = plat_tick_count();
  for (unsigned waited = 0; waited < ms; waited = plat_tick_count() - start) {
    if (!plat_window_exists(t->dialog)) return false;
    plat_sleep(ms - waited < kCancelPollMs ? ms - waited : kCancelPollMs);
  }
  return plat_window_exists(t->dialog);
}

// Decimal digits at `*cursor` into a 64-bit `*value`; false without a digit
// or past 64 bits.
bool scan_decimal_64(const char** cursor, uint64_t* value) {
  const char* p = *cursor;
  uint64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  if (p == *cursor) return false;
  *cursor = p;
  *value = number;
  return true;
}

}  // namespace

void close_transfer_request(Transfer* t) {
  if (t->request) plat_internet_close(t->request);
  t->request = nullptr;
}

void close_transfer_file(Transfer* t) {
  if (t->file) plat_close_handle(t->file);
  t->file = nullptr;
}

void close_transfer(Transfer* t) {
  close_transfer_file(t);
  close_transfer_request(t);
  if (t->internet) plat_internet_close(t->internet);
  t->internet = nullptr;
}

void set_shown_total(Transfer* t, uint64_t total) {
  t->shown_total = total;
  t->bar_shift = 0;
  while ((total >> t->bar_shift) > 0x7FFFFFFFu) ++t->bar_shift;
  plat_send_item_message(t->dialog, kProgressBarId, kPbmSetRange32, 0,
                         static_cast<intptr_t>(total >> t->bar_shift));
  t->progress_due = true;
}

void show_progress(Transfer* t) {
  unsigned now = plat_tick_count();
  uint64_t done = t->shown_before + t->received;
  bool due = t->progress_due || done >= t->shown_total ||
             now - t->last_progress >= kProgressIntervalMs;
  if (!due) return;
  t->progress_due = false;
  t->last_progress = now;
  show_byte_count(t, false);
  plat_send_item_message(t->dialog, kProgressBarId, kPbmSetPos,
                         static_cast<uintptr_t>(done >> t->bar_shift), 0);
}

bool parse_content_range(const char* text, uint64_t* first, uint64_t* last, uint64_t* total) {
  if (!starts_with_ignoring_case(text, "bytes ")) return false;
  const char* p = text + 6;
  return scan_decimal_64(&p, first) && *p++ == '-' && scan_decimal_64(&p, last) && *p++ == '/' &&
         scan_decimal_64(&p, total) && *p == '\0' && *first <= *last && *last < *total;
}

TryResult check_downloaded_file(Transfer* t, const char* name, const unsigned char* sha256) {
  close_transfer_file(t);
  if (!plat_window_exists(t->dialog)) return kTryCancelled;
  unsigned char digest[32];
  bool matches = plat_sha256_file(name, digest) && memcmp(digest, sha256, 32) == 0;
  if (!plat_window_exists(t->dialog)) return kTryCancelled;
  return matches ? kTryComplete : kTryFailed;
}

TryResult send_request(Transfer* t, const char* address, const char* headers, unsigned* status) {
  t->request = plat_internet_open_url(t->internet, address, headers);
  if (!t->request) return kTryFailed;
  *status = 0;
  if (!plat_http_status(t->request, status)) return kTryFailed;
  // The bytes at hand do not fit the file the address has now (a file
  // uploaded anew, a part of another run).
  if (headers && *status == 416) {
    t->received = 0;
    return kTryFailed;
  }
  if (*status < 200 || *status > 299) return kTryRefused;
  return kTryReading;
}

TryResult read_body(Transfer* t) {
  for (;;) {
    if (!plat_window_exists(t->dialog)) return kTryCancelled;
    show_progress(t);
    unsigned read = 0;
    if (!plat_internet_read(t->request, t->buffer, kTransferBufferSize, &read)) return kTryFailed;
    if (read == 0) return t->received == t->length ? kTryComplete : kTryFailed;
    // Bytes past the announced length belong to no file.
    if (read > t->length - t->received) return kTryFailed;
    unsigned written = 0;
    // A file with a hole must never be used: a short write ends the download.
    if (!plat_write_file(t->file, t->buffer, read, &written) || written != read) {
      return kTryNoFile;
    }
    t->received += read;
    if (t->received > t->furthest) t->furthest = t->received;
  }
}

TryResult download_from(Transfer* t, const char* address, TryOnce try_once, void* context) {
  unsigned failed = 0;
  for (;;) {
    uint64_t furthest = t->furthest;
    TryResult result = try_once(t, address, context);
    close_transfer_request(t);
    if (result != kTryFailed) return result;
    // A try that took the download further than ever starts the count
    // anew: a line that drops every few megabytes still brings a large
    // file home. The count of bytes only grows, so this ends.
    failed = t->furthest > furthest ? 0 : failed + 1;
    if (failed == kTriesPerAddress) return kTryFailed;
    if (!wait_to_reconnect(t, kFirstWaitMs << (failed == 0 ? 0 : failed - 1))) {
      return kTryCancelled;
    }
  }
}

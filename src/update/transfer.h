// What every download the download dialog shows shares: one file at a time
// fetched into a file of its own, the dialog's bar and byte count, the
// retries and waits of one address, and a cancel that is the dialog gone.
// Counts are 64-bit, so files of 4 GiB and more count right.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

const int kProgressBarId = 1001;
const int kByteCountId = 1002;
const unsigned kTransferBufferSize = 65536;

// What the download dialog ends with.
const int kDownloadFailed = 1;    // a cancel, or a failure already reported
const int kDownloadComplete = 2;  // every byte is where the caller wants it

// How one request ended.
enum TryResult {
  kTryReading,     // the answer fits: its body goes on from the file's end
  kTryComplete,    // every byte of the file is in
  kTryFailed,      // no connection, a broken transfer, an answer that does not fit
  kTryRefused,     // an error status or no usable length: this address is done
  kTryCancelled,   // the dialog is gone
  kTryNoFile,      // the file could not be made or written
};

struct Transfer {
  PlatWindow dialog;
  char* buffer;            // kTransferBufferSize bytes, the worker's
  PlatHandle internet;
  PlatHandle request;
  PlatHandle file;         // the file being written, while open
  uint64_t length;         // the whole file's length; 0 until known
  uint64_t received;       // bytes of it in the file
  uint64_t furthest;       // the most bytes the file has held in this download
  // The dialog counts `shown_before + received` of `shown_total`: a download
  // of several files shows one progress over them all.
  uint64_t shown_before;
  uint64_t shown_total;    // 0 until known
  unsigned bar_shift;      // the bar's range is an int: a total past 2 GiB is halved
  unsigned last_progress;  // tick of the last progress shown
  bool progress_due;       // the next progress is shown whenever it comes
};

void close_transfer_request(Transfer* t);
void close_transfer_file(Transfer* t);
// Both, and the Internet handle.
void close_transfer(Transfer* t);

// The bar's range and the byte count's total.
void set_shown_total(Transfer* t, uint64_t total);
// Shows the byte count and the bar's position: the first and the last time,
// and in between at most ten times a second.
void show_progress(Transfer* t);

// Reads "bytes FIRST-LAST/TOTAL".
bool parse_content_range(const char* text, uint64_t* first, uint64_t* last, uint64_t* total);

// Once the last byte is in: closes the file, so a cancel that lands later
// finds it free to delete, and checks that `name` has the SHA-256
// `sha256`, looking for a cancel before and after the hash, which takes a
// while for a large file. kTryCancelled when the dialog is gone,
// kTryComplete when it matches, kTryFailed when it does not.
TryResult check_downloaded_file(Transfer* t, const char* name, const unsigned char* sha256);

// Reads the answer's body onto the file's end until the body ends:
// kTryComplete when the file then holds `length` bytes.
TryResult read_body(Transfer* t);

// Sends one request to `address`, with `headers` (a range the bytes at
// hand go on from) or none, and sorts the answer's status into
// `*status`: kTryReading for a 2xx; kTryRefused for an error status, which
// ends that address; kTryFailed for no answer, and for a 416 to a range,
// which starts the bytes at hand over so the next try asks for the whole.
TryResult send_request(Transfer* t, const char* address, const char* headers, unsigned* status);

// One request to `address` (and its body): the caller's own rules for
// which answer fits.
typedef TryResult (*TryOnce)(Transfer* t, const char* address, void* context);

// Tries `address` until the file is whole, the address refuses, the dialog
// is gone, the file cannot be written, or five tries in a row have failed,
// with waits of 1, 2, 4 and 8 seconds between them. A try that took the
// file further than ever starts the count anew.
TryResult download_from(Transfer* t, const char* address, TryOnce try_once, void* context);

// The version file: the words a modder's server answers with, and what may
// be done with them. Plain functions over text; no network.
#pragma once

#include <stddef.h>

enum ChecksumWord {
  kNoChecksum,     // the version file has no fourth word, or another one
  kChecksum,       // "sha256=" and 64 hex digits
  kBrokenChecksum  // "sha256=" and anything else: no download is offered
};

const unsigned kMaxMirrors = 4;
const size_t kAddressSize = 512;  // an address of at most 511 characters

struct UpdateInfo {
  char remote_version[32];    // first word of the version file
  char update_address[kAddressSize];  // third word: patch program or download page
  ChecksumWord checksum_word; // fourth word
  unsigned char checksum[32]; // the patch's SHA-256, when checksum_word is kChecksum
  // Other addresses of the same patch, in the order listed: "mirror=" words
  // after the third word, http:// or https:// only. Entries past
  // mirror_count are undefined.
  unsigned mirror_count;
  char mirrors[kMaxMirrors][kAddressSize];
  // The list of the modification's files: the first "files=" word after the
  // third word, when its address is http:// or https:// and fits whole;
  // else empty.
  char files_address[kAddressSize];
};

const size_t kModeSize = 12;

// Splits the version file's white-space separated words into the remote
// version, the mode, the update address and the patch's checksum. A word
// longer than its buffer is cut; the rest of that word is skipped, never
// taken for the next word. Missing words stay empty. From the fourth word
// on, each "mirror=" word whose address is a web page and fits whole is a
// mirror, up to kMaxMirrors, and the first "files=" word names the list of
// the modification's files; any other word there is ignored.
void scan_version_file(const char* body, UpdateInfo* info, char* mode);

// Whether `version` may become part of a file name and of a batch script
// line: letters, digits, '.', '-' and '_' only, and not empty.
bool version_is_safe_for_file_name(const char* version);

// Whether a browser may be sent to `address`: http:// or https://, in any
// letter case. Anything else could start a program.
bool address_is_web_page(const char* address);

// How a fetch of the version file ended.
enum FetchOutcome {
  kFetched,          // the whole file, and with a key a signature that verifies
  kNoAnswer,         // no connection, no server, a silent server, a broken transfer
  kErrorStatus,      // an answer outside 200-299: a host's own error page is no version file
  kNoSignature,      // with a key: no signature could be had
  kWrongSignature,   // with a key: the signature does not sign this file
};

// What a version file offers a player whose launcher.ini says `installed`.
enum UpdateOffer {
  kNoOffer,        // the same version, an unknown mode, or an offer unsafe to make
  kOfferDownload,  // "YES": download the patch and install it
  kOfferPage,      // "NO": open the download page in the browser
};

// What the run does with the update server's answer, and why: the one rule
// the run's check and the self-check both ask.
enum UpdateDecision {
  kDecideDownload,           // offer the download
  kDecidePage,               // offer the download page
  kDecideSameVersion,        // the installed version: nothing to offer
  kDecideNoInstalledVersion, // launcher.ini names no version: the reinstall message, no game
  kDecideUnsafeVersion,      // "YES" with a version unfit for a file name
  kDecideBrokenChecksum,     // "YES" with a "sha256=" word that is no checksum
  kDecideNoChecksum,         // "YES" in a signed file without the patch's checksum
  kDecidePageNotWeb,         // "NO" with an address that is no web page
  kDecideUnknownMode,        // neither "YES" nor "NO"
  kDecideNoSignature,        // the fetch's own outcomes: nothing offered, nothing said
  kDecideWrongSignature,
  kDecideErrorStatus,
  kDecideNoAnswer,
};

// The decision for a fetch that ended with `fetched` and, when that is
// kFetched, read `info` and `mode`; `installed` is launcher.ini's "Version".
// Any difference in version is an update, older or newer. A download needs a
// version fit for a file name and no broken checksum, and with `signed_file`
// the checksum itself, so the signature vouches for the patch too; a page
// must be a web page.
UpdateDecision decide_update(FetchOutcome fetched, const char* installed, const UpdateInfo& info,
                             const char* mode, bool signed_file);

// The offer decide_update makes for a fetched file, as the run's question
// needs it.
UpdateOffer choose_offer(const char* installed, const UpdateInfo& info, const char* mode,
                         bool signed_file);

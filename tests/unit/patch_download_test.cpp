/*
 * Drives the patch download worker through a scripted fake world of HTTP answers, files,
 * processes, a clock, a log and message boxes, then checks what it leaves behind: patch_1.0.6.exe,
 * launcher.bat, update.tmp, update.part, message boxes and open handles. Each test first calls
 * serve_patch, which zeroes g_update_info and sets version 1.0.6 and the main address. It then
 * shapes answers with the builders (patch, dropped, partial, down, status) and serve_turns, and
 * runs download_and_install through run_worker. The helpers logged, opened, headers_sent and waits
 * read back the log and the recorded requests. The later tests cover resuming: Range and If-Range
 * headers, growing waits between tries, mirrors, late cancels and the update.part record that
 * carries a download across a killed run.
 */
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/update_offer.h"
#include "update/patch_download.h"
#include "update/resume_record.h"
#include "update/version_check.h"

namespace {

// Every test's main download is served from this address, and headers_sent looks at it unless told
// otherwise.
const char kPatchAddress[] = "http://update.test/patch.exe";
// The report for every network failure; ReportsFailuresAndInstallsNothing also uses it to pick the
// expected caption.
const std::string kR1 =
    "Update could not be completed due to lack of Internet connection\n\n"
    "Please make sure you are connected to Internet";


fake::HttpAnswer& serve_patch(const std::vector<std::string>& chunks) {
  fixture::install_folder();
  // Zeroing clears checksum_word, mirror_count and mirrors, so one loop case's checksum or mirrors
  // do not carry into the next.
  memset(&g_update_info, 0, sizeof g_update_info);
  strcpy(g_update_info.remote_version, "1.0.6");
  strcpy(g_update_info.update_address, kPatchAddress);
  fake::HttpAnswer& answer = fake::world().http[kPatchAddress];
  answer.chunks = chunks;
  return answer;
}

// Compares whole lines, so callers spell out the full log line rather than a part of it.
bool logged(const std::string& line) {
  const auto& log = fake::world().log;
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Takes the `n`th log line equal to `line` (1-based): the moment a cancel lands.
std::function<bool(const std::string&)> nth_line(const std::string& line, int n) {
  // The counter lives behind a shared_ptr so every copy of the returned std::function shares one
  // count. Example: nth_line("read 65536", 3) answers false to the first two matching lines and
  // true to the third. The count then passes n and never equals it again, so the cancel fires
  // once.
  auto seen = std::make_shared<int>(0);
  return [line, n, seen](const std::string& logged_line) {
    // The && short-circuits: only lines equal to `line` advance the count.
    return logged_line == line && ++*seen == n;
  };
}

// The address of every request, in order.
std::vector<std::string> opened() {
  std::vector<std::string> addresses;
  // Requests to all addresses, main and mirrors, in one list; tests use its size to count tries.
  for (const auto& request : fake::world().requests) addresses.push_back(request.address);
  return addresses;
}

// The extra header lines of every request to `address`, in order.
std::vector<std::string> headers_sent(const std::string& address = kPatchAddress) {
  std::vector<std::string> headers;
  for (const auto& request : fake::world().requests) {
    // One entry per request, empty when nothing beyond the usual headers was sent; that is the ""
    // in the expected lists.
    if (request.address == address) headers.push_back(request.headers);
  }
  return headers;
}

// The worker's waits between tries, in ms: each run of sleeps, added up.
// Tests that count them let the double's clock move 100 ms a reading, so
// the clock and the sleeps agree.
std::vector<unsigned> waits() {
  std::vector<unsigned> result;
  bool in_wait = false;
  for (const auto& line : fake::world().log) {
    // rfind with position 0 is a prefix test: it matches only lines starting with "sleep ".
    bool sleep = line.rfind("sleep ", 0) == 0;
    // A sleep after a non-sleep line opens a new entry; following sleeps add into it. Example:
    // "sleep 100", "sleep 100", "read 65536", "sleep 200" gives {200, 200}.
    if (sleep && !in_wait) result.push_back(0);
    // substr(6) skips "sleep " and leaves the milliseconds.
    if (sleep) result.back() += static_cast<unsigned>(std::stoul(line.substr(6)));
    in_wait = sleep;
  }
  return result;
}

// Runs the dialog with its worker, then what the main thread does after
// it; returns the exit code, or -1 when the process goes on.
long long run_worker() {
  try {
    // Only fake::ProcessExit is caught here; fake::Killed passes through to the test, which
    // AKilledRunsDownloadGoesOnAtTheNextStart relies on.
    download_and_install();
  } catch (const fake::ProcessExit& exit) {
    return exit.code;
  }
  return -1;
}

// Waits while launcher.lck is held, for ten minutes at most, and runs the
// patch holding it; external commands only by their path in the system
// folder. It deletes no other file.
const char kScript106[] =
    "@echo off\r\r\nset held=\r\r\ngoto l0\r\r\n"
    ":l3\r\r\nset held=1\r\r\npatch_1.0.6.exe <nul\r\r\ngoto :eof\r\r\n"
    ":l5\r\r\nset n=0\r\r\n:l1\r\r\ncall :l3 >launcher.lck\r\r\nif defined held goto :eof\r\r\n"
    "set /a n+=1\r\r\nif %n% GTR 600 goto :eof\r\r\n"
    "\"%SystemRoot%\\System32\\ping.exe\" -n 2 127.0.0.1 >nul\r\r\ngoto l1\r\r\n"
    ":l0\r\r\ncall :l5 <launcher.bat\r\r\nif defined held del launcher.lck\r\r\ndel %0";

// The two chunks add up to 27 bytes (15 + 12), hence the 15/27 step and range 0..27. Exit code 0
// means the process ended after starting launcher.bat.
TEST(DownloadWorker, InstallsACompleteDownload) {
  serve_patch({"MZ first chunk ", "second chunk"});
  // Earlier contents under both names must be replaced, not appended to or left as they were.
  fake::world().files["patch_1.0.6.exe"] = "an earlier download";
  fake::world().files["update.tmp"] = "an earlier attempt";
  EXPECT_EQ(run_worker(), 0);

  EXPECT_EQ(fake::world().files["patch_1.0.6.exe"], "MZ first chunk second chunk");
  EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
  EXPECT_EQ(fake::world().files["launcher.bat"], kScript106);
  // The lock the script waits on belongs to the whole run, not to the install.
  EXPECT_EQ(fake::world().files.count("launcher.lck"), 0u);
  EXPECT_EQ(fake::world().files.count("update.part"), 0u);
  // Exactly one process starts, and it is the hidden script, not the patch itself.
  ASSERT_EQ(fake::world().processes.size(), 1u);
  EXPECT_EQ(fake::world().processes[0].application, "launcher.bat");
  EXPECT_EQ(fake::world().processes[0].command_line, "<none>");
  EXPECT_TRUE(fake::world().processes[0].hidden);
  EXPECT_TRUE(fake::world().message_boxes.empty());
  EXPECT_EQ(fake::world().open_handles, 0);
  EXPECT_TRUE(logged("end dialog 2"));
  EXPECT_TRUE(logged("control 1001 range 0..27"));
  EXPECT_TRUE(logged("control 1002 text 0/27 bytes"));
  EXPECT_TRUE(logged("control 1002 text 15/27 bytes"));
  EXPECT_TRUE(logged("control 1002 text 27/27 bytes"));
  EXPECT_TRUE(logged("control 1001 pos 27"));
  // The worker asks for reads of 65536 bytes; the cancel tests key on this same log line.
  EXPECT_TRUE(logged("read 65536"));
}

// Six 2-byte chunks, 12 bytes in all. With 30 ms a chunk, three chunks take 90 ms, under a tenth
// of a second, so the byte count is not shown again until the fourth chunk at 120 ms (8 bytes).
// The final count, 12, is always shown.
TEST(DownloadWorker, ProgressIsShownAtMostTenTimesASecond) {
  serve_patch({"aa", "bb", "cc", "dd", "ee", "ff"});
  fake::world().clock_step = 30;  // each chunk takes 30 ms
  EXPECT_EQ(run_worker(), 0);
  std::vector<std::string> shown;
  for (const auto& line : fake::world().log) {
    // substr(18) drops the 18 characters of "control 1002 text ", leaving only the count.
    if (line.rfind("control 1002 text ", 0) == 0) shown.push_back(line.substr(18));
  }
  // The first, the one 120 ms later, and the last.
  EXPECT_EQ(shown, (std::vector<std::string>{"0/12 bytes", "8/12 bytes", "12/12 bytes"}));
  EXPECT_TRUE(logged("control 1001 pos 8"));
  EXPECT_TRUE(logged("control 1001 pos 12"));
}

// A case for ReportsFailuresAndInstallsNothing. temp_file_remains says whether update.tmp exists
// afterwards and temp_file_created whether "create update.tmp" was logged. Fields left out of an
// initializer keep their defaults of false.
struct FailureCase {
  const char* note;
  void (*setup)(fake::HttpAnswer&);
  std::string text;         // the report shown
  unsigned type;
  bool temp_file_remains;
  bool temp_file_created;
  bool patch_remains = false;
  bool from_install = false;  // shown after the dialog ended: no owner
};

// Network failures all expect kR1 with type 0x30 and no update.tmp left; file failures expect
// "Can't create temporary file" with type 0x10. A "<folder>" placed at a name is the test's own
// entry, which is why it can still count as remaining afterwards.
const FailureCase kFailures[] = {
    {"no Internet", [](fake::HttpAnswer&) { fake::world().internet_open_fails = true; }, kR1,
     0x30, false, false},
    {"address unreachable", [](fake::HttpAnswer& a) { a.reachable = false; }, kR1, 0x30, false,
     false},
    {"no Content-Length", [](fake::HttpAnswer& a) { a.has_length = false; }, kR1, 0x30, false,
     false},
    {"404 page with a length", [](fake::HttpAnswer& a) { a.status = 404; }, kR1, 0x30, false,
     false},
    {"length 0", [](fake::HttpAnswer& a) { a.chunks.clear(); }, kR1, 0x30, false, false},
    {"cut short", [](fake::HttpAnswer& a) { a.length = 100, a.length_set = true; }, kR1, 0x30,
     false, true},
    {"read fails", [](fake::HttpAnswer& a) { a.fail_read_at = 1; }, kR1, 0x30, false, true},
    {"more bytes than announced", [](fake::HttpAnswer& a) { a.length = 20, a.length_set = true; },
     kR1, 0x30, false, true},
    {"a 206 to a request for the whole", [](fake::HttpAnswer& a) {
       // A 206 answer to a request that asked for the whole file is refused before update.tmp is
       // created (temp_file_created is false).
       a.status = 206;
       a.content_range = "bytes 0-26/27";
     },
     kR1, 0x30, false, false},
    {"update.tmp cannot be made",
     [](fake::HttpAnswer&) { fake::world().files["update.tmp"] = "<folder>"; },
     "Can't create temporary file", 0x10, true, false},
    {"write fails", [](fake::HttpAnswer&) { fake::world().write_fails_at = 1; },
     "Can't create temporary file", 0x10, false, true},
    {"write is short", [](fake::HttpAnswer&) {
       fake::world().write_fails_at = 0;
       fake::world().short_write = true;
     },
     "Can't create temporary file", 0x10, false, true},
    {"patch name taken by a folder",
     [](fake::HttpAnswer&) { fake::world().files["patch_1.0.6.exe"] = "<folder>"; },
     "Can't create temporary file", 0x10, true, true, true, true},
    {"script cannot be written", [](fake::HttpAnswer&) { fake::world().text_write_fails = true; },
     "Can't create temporary file", 0x10, false, true, true, true},
    {"unsafe version", [](fake::HttpAnswer&) { strcpy(g_update_info.remote_version, "1&x"); },
     "Can't create temporary file", 0x10, true, true, false, true},
};

// serve_patch restarts each case, and c.setup runs after it so it can override the default answer
// or world flags. -1 means the process goes on after the report.
TEST(DownloadWorker, ReportsFailuresAndInstallsNothing) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.note);
    fake::HttpAnswer& answer = serve_patch({"MZ first chunk ", "second chunk"});
    c.setup(answer);
    EXPECT_EQ(run_worker(), -1);
    ASSERT_EQ(fake::world().message_boxes.size(), 1u);
    const auto& box = fake::world().message_boxes[0];
    EXPECT_EQ(box.text, c.text);
    // The caption follows the text: kR1 comes under "Authomatic Update", every other report under
    // "Launcher".
    EXPECT_EQ(box.caption, c.text == kR1 ? "Authomatic Update" : "Launcher");
    EXPECT_EQ(box.type, c.type);
    // A failure reported while the dialog is up has an owner and ends it with code 1; one reported
    // after the dialog ended (from_install) has neither.
    EXPECT_EQ(box.owner != nullptr, !c.from_install);
    EXPECT_EQ(logged("end dialog 1"), !c.from_install);
    EXPECT_TRUE(fake::world().processes.empty());
    EXPECT_EQ(fake::world().files.count("update.tmp"), c.temp_file_remains ? 1u : 0u);
    EXPECT_EQ(logged("create update.tmp"), c.temp_file_created);
    EXPECT_EQ(fake::world().files.count("patch_1.0.6.exe"), c.patch_remains ? 1u : 0u);
    EXPECT_EQ(fake::world().open_handles, 0);
  }
}

// The patch was fully downloaded, so it stays on disk even though it could not be started; the
// message comes after the dialog ended and has no owner.
TEST(DownloadWorker, PatchThatCannotStartIsReportedWithoutOwner) {
  serve_patch({"MZ"});
  fake::world().process_start_fails = true;
  EXPECT_EQ(run_worker(), -1);
  ASSERT_EQ(fake::world().message_boxes.size(), 1u);
  EXPECT_EQ(fake::world().message_boxes[0].text, "Can't launch patch automatically");
  EXPECT_EQ(fake::world().message_boxes[0].caption, "Launcher");
  EXPECT_EQ(fake::world().message_boxes[0].type, 0x30u);
  EXPECT_EQ(fake::world().message_boxes[0].owner, nullptr);
  EXPECT_EQ(fake::world().files["patch_1.0.6.exe"], "MZ");
  EXPECT_EQ(fake::world().open_handles, 0);
}

// window_checks is how many checks the dialog survives: 0 closes it before the first chunk.
// cancel_at_read instead closes it during that read. Three chunks give reads 1 to 3 and a fourth,
// final read.
TEST(DownloadWorker, CancelDeletesTheDownloadWithoutAWord) {
  struct Case {
    const char* note;
    int window_checks;  // how long the dialog lives, in checks
    int fail_read_at;
    bool reported;
    int cancel_at_read = 0;  // or the dialog is closed during this read (1-based)
  } const cases[] = {
      {"cancel before the first chunk", 0, -1, false},
      {"cancel between chunks", 1, -1, false},
      {"cancel after the last chunk", 3, -1, false},
      {"cancel during the final read", 4, -1, false},
      {"a read that fails after the cancel: no reconnecting, no word", -1, 0, false, 1},
      // Its tries used up, the worker reports; the dialog is gone, so the
      // message has no owner.
      {"the last try's read fails after the cancel", -1, 0, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Three chunks, "one ", "two " and "three", so the cancel can land before, between or after
    // them.
    serve_patch({"one ", "two ", "three"}).fail_read_at = c.fail_read_at;
    fake::world().window_checks_left = c.window_checks;
    if (c.cancel_at_read) fake::world().cancel_when = nth_line("read 65536", c.cancel_at_read);
    EXPECT_EQ(run_worker(), -1);
    // Nothing of a cancelled download stays, even when its last read failed.
    EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
    EXPECT_EQ(fake::world().files.count("patch_1.0.6.exe"), 0u);
    EXPECT_EQ(fake::world().message_boxes.size(), c.reported ? 1u : 0u);
    EXPECT_TRUE(fake::world().processes.empty());
    EXPECT_EQ(fake::world().open_handles, 0);
    // Without a timed cancel there is one request. Otherwise each failing read is one try, so
    // requests equal the read where the cancel lands. Example: the fifth case cancels in read 1
    // and no second request follows. The sixth lets reads 1 to 4 fail as normal tries and lands
    // the cancel in the fifth and last try, so the worker reports kR1 with no owner.
    EXPECT_EQ(opened().size(), c.cancel_at_read ? c.cancel_at_read : 1u);
    if (c.reported && !fake::world().message_boxes.empty()) {
      EXPECT_EQ(fake::world().message_boxes[0].owner, nullptr);
      EXPECT_EQ(fake::world().message_boxes[0].text, kR1);
    }
  }
}

// format_patch_script returns false when the buffer cannot hold the text and its terminator: a
// size of text.size() leaves no room for the NUL and is refused.
TEST(PatchScript, FitsItsBufferForTheLongestVersion) {
  char script[kPatchScriptSize];
  ASSERT_TRUE(format_patch_script("patch_1.0.6.exe", script, sizeof script));
  std::string text(script);
  // The script ends with "del %0", so it was not cut off.
  EXPECT_EQ(text.substr(text.size() - 6), "del %0");
  EXPECT_FALSE(format_patch_script("patch_1.0.6.exe", script, text.size()));
  // 31 characters, the longest version a version file may offer.
  EXPECT_TRUE(format_patch_script("patch_1234567890123456789012345678901.exe", script,
                                  sizeof script));
}

// The four cases differ in one thing each: content on disk, checksum present, or patch present.
// Only the first skips the download. In every case launcher.bat is written and started, and it
// does not hold the lock.
TEST(DownloadWorker, APatchAScriptGaveUpOnIsReusedOnlyWhenItMatchesTheChecksum) {
  struct Case {
    const char* note;
    const char* waiting;  // patch_1.0.6.exe's content; null: none
    bool checksum;        // the version file has one (of "MZ the patch")
    bool reused;
  } const cases[] = {
      {"the same patch", "MZ the patch", true, true},
      {"another file of that name", "MZ something else", true, false},
      {"no checksum to vouch for it", "MZ the patch", false, false},
      {"no patch waiting", nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_patch({"MZ the patch"});
    if (c.waiting) fake::world().files["patch_1.0.6.exe"] = c.waiting;
    if (c.checksum) {
      // kChecksum in checksum_word marks the 32 bytes of checksum as present; serve_patch left
      // both zeroed.
      g_update_info.checksum_word = kChecksum;
      std::string hex = fake::digest_hex("MZ the patch");
      // Each pair of the 64 hex digits becomes one byte, parsed in base 16; "a3" becomes 163.
      for (int i = 0; i < 32; ++i) {
        g_update_info.checksum[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
      }
    }
    EXPECT_EQ(run_worker(), 0);
    // No request at all means the waiting file was reused.
    EXPECT_EQ(opened().empty(), c.reused) << "downloaded anew";
    EXPECT_EQ(fake::world().files["patch_1.0.6.exe"], "MZ the patch");
    EXPECT_EQ(fake::world().files["launcher.bat"], kScript106);
    ASSERT_EQ(fake::world().processes.size(), 1u);
    EXPECT_EQ(fake::world().processes[0].application, "launcher.bat");
    EXPECT_FALSE(fake::world().processes[0].holds_lock);
  }
}

// The worker had the whole patch (end dialog 2), yet a cancel queued before the completion is
// handled: no files stay, nothing starts and nothing is reported.
TEST(DownloadWorker, ACancelQueuedBeforeTheCompletionInstallsNothing) {
  serve_patch({"MZ first chunk ", "second chunk"});
  fake::world().cancel_before_completion = true;
  EXPECT_EQ(run_worker(), -1);
  EXPECT_TRUE(logged("end dialog 2"));  // the worker had the whole patch
  EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
  EXPECT_EQ(fake::world().files.count("patch_1.0.6.exe"), 0u);
  EXPECT_EQ(fake::world().files.count("launcher.bat"), 0u);
  EXPECT_TRUE(fake::world().processes.empty());
  EXPECT_TRUE(fake::world().message_boxes.empty());
}

// 3000000000 is past 2147483647, the largest signed 32-bit value. The text shows the count whole,
// while the bar's range and position are both halved: 0..1500000000, and 2 bytes give position 1.
// Only 6 of the announced bytes arrive, so -1.
TEST(DownloadWorker, LengthsPast2GiBShowWholeNumbersAndAMovingBar) {
  fake::HttpAnswer& answer = serve_patch({"MZ", "rest"});
  answer.length = 3000000000u;
  answer.length_set = true;
  EXPECT_EQ(run_worker(), -1);  // cut short: nothing installed
  EXPECT_TRUE(logged("control 1002 text 0/3000000000 bytes"));
  EXPECT_TRUE(logged("control 1001 range 0..1500000000"));
  EXPECT_TRUE(logged("control 1001 pos 1"));  // 2 bytes, halved like the range
}

// The checksum arrives through scan_version_file as a "sha256=" word; hex in upper case matches
// too. A mismatch is reported while the dialog is up (owner set, end dialog 1), and neither the
// patch nor launcher.bat is kept.
TEST(DownloadWorker, APatchMustMatchItsChecksum) {
  const std::string patch = "MZ first chunk second chunk";
  std::string upper = fake::digest_hex(patch);
  for (char& c : upper) c = static_cast<char>(toupper(c));
  struct Case {
    const char* note;
    std::string word;
    bool installed;
  } const cases[] = {
      {"the right checksum", "sha256=" + fake::digest_hex(patch), true},
      {"the right checksum in upper case", "sha256=" + upper, true},
      {"another patch's checksum", "sha256=" + fake::digest_hex(patch + "!"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_patch({"MZ first chunk ", "second chunk"});
    // scan_version_file needs a mode buffer; these tests never read it.
    char mode[kModeSize];
    scan_version_file(("1.0.6 YES http://update.test/patch.exe " + c.word).c_str(),
                      &g_update_info, mode);
    EXPECT_EQ(run_worker(), c.installed ? 0 : -1);
    EXPECT_EQ(fake::world().files.count("patch_1.0.6.exe"), c.installed ? 1u : 0u);
    EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
    if (c.installed) continue;
    ASSERT_EQ(fake::world().message_boxes.size(), 1u);
    const auto& box = fake::world().message_boxes[0];
    EXPECT_EQ(box.text,
              "The downloaded patch does not match the update server's checksum and was not "
              "installed.");
    EXPECT_EQ(box.caption, "Authomatic Update");
    EXPECT_EQ(box.type, 0x30u);
    EXPECT_NE(box.owner, nullptr);
    EXPECT_TRUE(logged("end dialog 1"));
    EXPECT_TRUE(fake::world().processes.empty());
    EXPECT_EQ(fake::world().files.count("launcher.bat"), 0u);
  }
}

// 0 is the recorded value for the Internet session's time-out.
TEST(DownloadWorker, TheDownloadHasNoTimeOut) {
  serve_patch({"MZ"});
  run_worker();
  EXPECT_EQ(fake::world().internet_timeout, 0u);
}

}  // namespace

namespace {

// The served patch in the later tests; 27 bytes, so a resume after n bytes asks for bytes=n-.
const std::string kBody = "MZ first chunk second chunk";  // 27 bytes
const std::string kNewBody = "MZ a newer patch with other bytes";
// Same length as kBody, so a 206 for it carries a Content-Range total of 27 and only its ETag
// tells it apart.
const std::string kSameSize = "MZ other patch, same length";  // 27 bytes too
const char kETag[] = "\"v1\"";
const char kDate[] = "Sat, 12 Dec 2026 10:00:00 GMT";
const char kMirror1[] = "http://mirror1.test/patch.exe";
const char kMirror2[] = "https://mirror2.test/patch.exe";

// The extra headers a resume is expected to send. Example: range_from(10) gives "Range:
// bytes=10-\r\nIf-Range: \"v1\"\r\n". An empty validator leaves out If-Range, as when bytes go on
// at another address.
std::string range_from(unsigned first, const std::string& validator = kETag) {
  std::string headers = "Range: bytes=" + std::to_string(first) + "-\r\n";
  return validator.empty() ? headers : headers + "If-Range: " + validator + "\r\n";
}

// A web server's answer with `body`: ETag, ranges honoured.
fake::HttpAnswer patch(const std::string& body = kBody, const std::string& etag = kETag) {
  // One chunk with the whole body; honours_range lets the fake answer a Range request.
  fake::HttpAnswer answer;
  answer.chunks = {body};
  answer.etag = etag;
  answer.honours_range = true;
  return answer;
}

// The answer stops after `after` bytes: the connection closes, or with closes false a read fails
// instead.
fake::HttpAnswer dropped(fake::HttpAnswer answer, long long after, bool closes = true) {
  answer.drop_after = after;
  answer.drop_closes = closes;
  return answer;
}

// Replaces the ETag ("" for none, or a weak one) and adds kDate as Last-Modified.
fake::HttpAnswer with_date(fake::HttpAnswer answer, const std::string& etag) {
  answer.etag = etag;
  answer.last_modified = kDate;
  return answer;
}

// A scripted 206, whatever was asked.
fake::HttpAnswer partial(const std::string& content_range, const std::string& body,
                         const std::string& etag = kETag) {
  // Unlike patch(), this answers 206 with the given Content-Range and body whatever the request
  // asked for, so tests can send a range that does not fit.
  fake::HttpAnswer answer;
  answer.status = 206;
  answer.content_range = content_range;
  answer.chunks = {body};
  answer.etag = etag;
  return answer;
}

fake::HttpAnswer down() {
  fake::HttpAnswer answer;
  answer.reachable = false;
  return answer;
}

fake::HttpAnswer status(unsigned code) {
  // An error page that ignores Range, so the status alone decides.
  fake::HttpAnswer answer = patch("<html>error</html>");
  answer.status = code;
  answer.honours_range = false;
  return answer;
}

// The patch's address answers `turns` first, one request each, then
// `standing`.
void serve_turns(const std::vector<fake::HttpAnswer>& turns, const fake::HttpAnswer& standing,
                 const std::string& address = kPatchAddress) {
  // The standing answer goes in first; the turns are then used one a request, and once they run
  // out the standing answer serves every later request.
  fake::world().http[address] = standing;
  fake::world().http_turns[address].assign(turns.begin(), turns.end());
}

// An installed patch: no report, no update.tmp or update.part, no open handle.
void expect_installed(const std::string& body) {
  EXPECT_EQ(fake::world().files["patch_1.0.6.exe"], body);
  EXPECT_TRUE(fake::world().message_boxes.empty());
  EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
  EXPECT_EQ(fake::world().files.count("update.part"), 0u);
  EXPECT_EQ(fake::world().open_handles, 0);
}

// A failed download: one kR1 report, and none of the four files.
void expect_nothing_left() {
  ASSERT_EQ(fake::world().message_boxes.size(), 1u);
  EXPECT_EQ(fake::world().message_boxes[0].text, kR1);
  for (const char* name : {"update.tmp", "update.part", "patch_1.0.6.exe", "launcher.bat"}) {
    EXPECT_EQ(fake::world().files.count(name), 0u) << name;
  }
  EXPECT_EQ(fake::world().open_handles, 0);
}

// Goes through scan_version_file, as a real version file would, to set the main address and the
// sha256 of `body`.
void use_checksum(const std::string& body) {
  char mode[kModeSize];
  std::string file = "1.0.6 YES " + std::string(kPatchAddress) + " sha256=" + fake::digest_hex(body);
  scan_version_file(file.c_str(), &g_update_info, mode);
}

// headers lists what each request asked for beyond the usual; the first is always "", the whole
// file. After a drop the next try asks from the bytes at hand, with the ETag or, when it is
// missing or weak, Last-Modified as If-Range. A 206 that does not fit the request makes the next
// try ask for the whole.
TEST(DownloadWorker, ABrokenTransferGoesOnWithTheRest) {
  struct Case {
    const char* note;
    std::vector<fake::HttpAnswer> turns;  // the first answers, one a request
    fake::HttpAnswer standing;            // then this one
    std::vector<std::string> headers;     // what each request asked for beyond the usual
    std::string installed;
  } const cases[] = {
      {"closed after 10 bytes: the rest is asked for", {dropped(patch(), 10)}, patch(),
       {"", range_from(10)}, kBody},
      {"a read fails after 10 bytes", {dropped(patch(), 10, false)}, patch(),
       {"", range_from(10)}, kBody},
      {"dropped three times", {dropped(patch(), 5), dropped(patch(), 5), dropped(patch(), 5)},
       patch(), {"", range_from(5), range_from(10), range_from(15)}, kBody},
      {"Last-Modified stands in for a missing ETag", {dropped(with_date(patch(), ""), 10)},
       with_date(patch(), ""), {"", range_from(10, kDate)}, kBody},
      {"a weak ETag cannot vouch for a range: Last-Modified does",
       {dropped(with_date(patch(), "W/\"v1\""), 10)}, with_date(patch(), "W/\"v1\""),
       {"", range_from(10, kDate)}, kBody},
      {"a server that ignores Range sends it all: update.tmp starts over",
       {dropped(patch(), 10)}, [] { auto a = patch(); a.honours_range = false; return a; }(),
       {"", range_from(10)}, kBody},
      {"a new patch uploaded meanwhile: If-Range brings all of it",
       {dropped(patch(), 10)}, patch(kNewBody, "\"v2\""), {"", range_from(10)}, kNewBody},
      {"no validator: every try asks for the whole", {dropped(patch(kBody, ""), 10)},
       patch(kBody, ""), {"", ""}, kBody},
      // A 206 that does not fit is a failed try, and the next asks for the whole.
      {"a 206 at another offset",
       {dropped(patch(), 10), partial("bytes 3-26/27", kBody.substr(3))}, patch(),
       {"", range_from(10), ""}, kBody},
      {"a 206 naming another total",
       {dropped(patch(), 10), partial("bytes 10-29/30", kNewBody.substr(10, 20))}, patch(),
       {"", range_from(10), ""}, kBody},
      {"a 206 with no Content-Range", {dropped(patch(), 10), partial("", kBody.substr(10))},
       patch(), {"", range_from(10), ""}, kBody},
      {"a 206 of another ETag: the server ignored If-Range",
       {dropped(patch(), 10), partial("bytes 10-26/27", kSameSize.substr(10), "\"v2\"")},
       patch(kSameSize, "\"v2\""), {"", range_from(10), ""}, kSameSize},
      // The bytes at hand do not fit what the address has now.
      {"416 to a range: the next try asks for the whole",
       {dropped(patch(), 10), [] {
          auto a = partial("bytes */27", "");
          a.status = 416;
          return a;
        }()},
       patch(), {"", range_from(10), ""}, kBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // An empty first answer; serve_turns then replaces the main address's answer with the case's.
    serve_patch({});
    serve_turns(c.turns, c.standing);
    EXPECT_EQ(run_worker(), 0);
    EXPECT_EQ(headers_sent(), c.headers);
    expect_installed(c.installed);
  }
}

// Waits double after each failed try in a row: 1000, 2000, 4000, 8000, and the fifth failure ends
// the address. Example: a try that brings 10 new bytes waits 1000, then four down tries wait 1000,
// 2000, 4000, 8000, making six requests. Dropping every 5 bytes needs six tries for 27 bytes, each
// with progress, so every wait stays 1000.
TEST(DownloadWorker, WaitsLongerAfterEachFailedTryAndGivesUpAfterFive) {
  struct Case {
    const char* note;
    std::vector<fake::HttpAnswer> turns;
    fake::HttpAnswer standing;
    std::vector<unsigned> waits;  // ms, between the tries
    bool installed;
    std::string shown;            // the byte count during the first wait
  } const cases[] = {
      {"the address down", {}, down(), {1000, 2000, 4000, 8000}, false, "Reconnecting..."},
      {"a try with new bytes starts the count anew", {dropped(patch(), 10)}, down(),
       {1000, 1000, 2000, 4000, 8000}, false, "10/27 bytes, reconnecting..."},
      {"a line that drops every 5 bytes still brings the patch", {}, dropped(patch(), 5),
       {1000, 1000, 1000, 1000, 1000}, true, "5/27 bytes, reconnecting..."},
      {"bytes that only come again are no progress", {}, dropped(patch(kBody, ""), 10),
       {1000, 1000, 2000, 4000, 8000}, false, "10/27 bytes, reconnecting..."},
      {"an error status ends the address at once", {}, status(404), {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_patch({});
    // 100 ms a clock reading, so the summed sleeps match the clock, as waits() describes.
    fake::world().clock_step = 100;
    serve_turns(c.turns, c.standing);
    EXPECT_EQ(run_worker(), c.installed ? 0 : -1);
    EXPECT_EQ(waits(), c.waits);
    // One request more than the waits between them.
    EXPECT_EQ(opened().size(), c.waits.size() + 1);
    if (!c.shown.empty()) {
      EXPECT_TRUE(logged("control 1002 text " + c.shown));
    }
    if (c.installed) {
      expect_installed(kBody);
    } else {
      expect_nothing_left();
    }
  }
}

// The main address goes first, then each mirror in list order. An error status ends an address
// after one request, while a down address uses all five tries. With a checksum, bytes at hand go
// on at a mirror with Range but no If-Range. The mirror's own ETag then guards its later ranges:
// 10, 15, 20, 25, the last bringing bytes 25-26.
TEST(DownloadWorker, MirrorsAreTriedInTurn) {
  const std::string p = kPatchAddress, m1 = kMirror1, m2 = kMirror2;
  struct Case {
    const char* note;
    bool checksum;
    std::vector<fake::HttpAnswer> main_turns;
    fake::HttpAnswer main, mirror1, mirror2;
    std::vector<std::string> opened;
    std::vector<std::string> mirror1_headers;
    bool installed;
  } const cases[] = {
      {"the address refuses, the first mirror serves", false, {}, status(404), patch(),
       patch(), {p, m1}, {""}, true},
      {"the address down, its tries used up", false, {}, down(), patch(), patch(),
       {p, p, p, p, p, m1}, {""}, true},
      {"a mirror down too: the next one", false, {}, status(503), down(), patch(),
       {p, m1, m1, m1, m1, m1, m2}, {"", "", "", "", ""}, true},
      {"with a checksum the bytes go on: Range without another's validator", true,
       {dropped(patch(), 10)}, status(404), patch(kBody, "\"m\""), patch(), {p, p, m1},
       {range_from(10, "")}, true},
      {"without a checksum a mirror starts over", false, {dropped(patch(), 10)}, status(404),
       patch(kBody, "\"m\""), patch(), {p, p, m1}, {""}, true},
      {"a mirror's own validator guards its later ranges", true, {dropped(patch(), 10)},
       status(404), [] { auto a = patch(kBody, "\"m\""); a.drop_after = 5; return a; }(), down(),
       {p, p, m1, m1, m1, m1}, {range_from(10, ""), range_from(15, "\"m\""),
                                range_from(20, "\"m\""), range_from(25, "\"m\"")}, true},
      {"every address down: the message after all their tries", false, {}, down(), down(),
       down(), {p, p, p, p, p, m1, m1, m1, m1, m1, m2, m2, m2, m2, m2}, {"", "", "", "", ""},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_patch({});
    if (c.checksum) use_checksum(kBody);
    // Set after serve_patch and use_checksum, both of which change g_update_info.
    g_update_info.mirror_count = 2;
    strcpy(g_update_info.mirrors[0], kMirror1);
    strcpy(g_update_info.mirrors[1], kMirror2);
    serve_turns(c.main_turns, c.main);
    serve_turns({}, c.mirror1, kMirror1);
    serve_turns({}, c.mirror2, kMirror2);
    EXPECT_EQ(run_worker(), c.installed ? 0 : -1);
    EXPECT_EQ(opened(), c.opened);
    EXPECT_EQ(headers_sent(kMirror1), c.mirror1_headers);
    if (c.installed) {
      expect_installed(kBody);
    } else {
      expect_nothing_left();
    }
  }
}

// update.part as the launcher writes it: CR LF on disk.
std::string record_text(const std::string& version, const std::string& address,
                        const std::string& validator, const std::string& length) {
  return "version=" + version + "\r\naddress=" + address + "\r\nvalidator=" + validator +
         "\r\nlength=" + length + "\r\n";
}

// kill_at_file_op counts file operations; without a validator there is no record to write, so the
// kill comes one operation sooner. Half of "second chunk" reaches the disk: 15 + 6 = 21 bytes,
// hence range_from(21) on the next start. With no validator no record exists, and the next start
// asks for the whole.
TEST(DownloadWorker, AKilledRunsDownloadGoesOnAtTheNextStart) {
  struct Case {
    const char* note;
    fake::HttpAnswer answer;
    std::string record;  // update.part after the kill; empty: none
    std::string resumed;  // what the next start asks for
  } const cases[] = {
      {"an ETag", patch(), record_text("1.0.6", kPatchAddress, kETag, "27"), range_from(21)},
      {"a date", with_date(patch(), ""), record_text("1.0.6", kPatchAddress, kDate, "27"),
       range_from(21, kDate)},
      {"no validator: nothing to go on with", patch(kBody, ""), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fake::HttpAnswer& answer = serve_patch({});
    answer = c.answer;
    answer.chunks = {"MZ first chunk ", "second chunk"};
    // Killed in the second write, half of which reaches the disk: after
    // update.tmp's creation, the record (with a validator) and the first write.
    fake::world().kill_at_file_op = c.record.empty() ? 2 : 3;
    EXPECT_THROW(run_worker(), fake::Killed);
    // Ends the killed run in the fake world before the next start runs in it.
    fake::process_ended();
    EXPECT_EQ(fake::world().files["update.tmp"], "MZ first chunk second");
    if (c.record.empty()) {
      EXPECT_EQ(fake::world().files.count("update.part"), 0u);
    } else {
      EXPECT_EQ(fake::world().files["update.part"], c.record);
    }

    // -1 turns the kill off; clearing requests leaves headers_sent only the second run's.
    fake::world().kill_at_file_op = -1;
    fake::world().requests.clear();
    EXPECT_EQ(run_worker(), 0);
    EXPECT_EQ(headers_sent(), std::vector<std::string>{c.resumed});
    EXPECT_EQ(fake::world().files["patch_1.0.6.exe"], kBody);
    EXPECT_EQ(fake::world().files.count("update.part"), 0u);
  }
}

// A record is gone on with only when its version is the offer's and its address is the main one or
// a listed mirror. update.tmp must also be shorter than the recorded length, and the record whole.
// "MZ first c" is 10 bytes, so a kept record asks for range_from(10); otherwise the whole is asked
// for.
TEST(DownloadWorker, OnlyARecordOfThisOfferIsGoneOnWith) {
  struct Case {
    const char* note;
    std::string record;
    const char* temp;  // update.tmp's content; null: none
    bool main_down;
    std::string asked;  // what the address that serves is asked for
  } const cases[] = {
      {"this version from this address", record_text("1.0.6", kPatchAddress, kETag, "27"),
       "MZ first c", false, range_from(10)},
      {"another version", record_text("1.0.5", kPatchAddress, kETag, "27"), "MZ first c", false,
       ""},
      {"another address", record_text("1.0.6", "http://old.test/patch.exe", kETag, "27"),
       "MZ first c", false, ""},
      {"a listed mirror's, the address down", record_text("1.0.6", kMirror1, kETag, "27"),
       "MZ first c", true, range_from(10)},
      {"update.tmp already as long as the patch", record_text("1.0.6", kPatchAddress, kETag, "27"),
       "MZ first chunk second chunk", false, ""},
      {"a record cut short", record_text("1.0.6", kPatchAddress, kETag, "27").substr(0, 60),
       "MZ first c", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_patch({});
    // With a checksum, bytes could go on from any address: only the record
    // decides.
    use_checksum(kBody);
    g_update_info.mirror_count = 1;
    strcpy(g_update_info.mirrors[0], kMirror1);
    serve_turns({}, c.main_down ? down() : patch());
    serve_turns({}, patch(), kMirror1);
    fake::world().files["update.part"] = c.record;
    if (c.temp) fake::world().files["update.tmp"] = c.temp;
    EXPECT_EQ(run_worker(), 0);
    // The last request is the one that served the patch, at the main address or, when it is down,
    // the mirror.
    EXPECT_EQ(fake::world().requests.back().headers, c.asked);
    expect_installed(kBody);
  }
}

// The player's cancel lands late, while the dialog's thread deletes what it
// can at once: the worker must not leave update.tmp or update.part behind.
TEST(DownloadWorker, ACancelLateInTheDownloadLeavesNothing) {
  // download_worker runs directly, with after_dialog calling discard_download as the dialog's
  // thread would. Any report fails the test through the job's callback. A cancel in the third
  // "sleep 100" ends the wait there, so 300 ms in all.
  struct Case {
    const char* note;
    std::string line;  // the cancel lands during the nth call logged so
    int nth;
    bool checksum;
    fake::HttpAnswer answer;
    unsigned waited_ms;  // a cancel ends a wait at once
  } const cases[] = {
      {"during the last read", "read 65536", 3, false, patch(), 0},
      {"as update.tmp is closed after the last byte", "close file", 1, false, patch(), 0},
      {"during the checksum", "sha256 update.tmp", 1, true, patch(), 0},
      {"during a wait to reconnect", "sleep 100", 3, false, dropped(patch(), 10), 300},
      {"while update.part is written", "text update.part", 1, false, patch(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_patch({});
    if (c.checksum) use_checksum(kBody);
    fake::HttpAnswer answer = c.answer;
    answer.chunks = {"MZ first chunk ", "second chunk"};
    serve_turns({}, answer);
    fake::world().clock_step = 100;
    fake::world().cancel_when = nth_line(c.line, c.nth);
    fake::world().after_dialog = [] { discard_download(); };
    // Only its address is used, to fill the job's first field.
    static int dialog;
    // The lambda captures nothing, so it converts to a plain function pointer; FAIL() turns any
    // report into a test failure.
    DownloadJob job = {&dialog, [](PlatWindow, DownloadOutcome) { FAIL() << "a message"; }};
    download_worker(&job);
    unsigned waited = 0;
    for (unsigned wait : waits()) waited += wait;
    EXPECT_EQ(waited, c.waited_ms);
    EXPECT_FALSE(logged("end dialog 2"));
    EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
    EXPECT_EQ(fake::world().files.count("update.part"), 0u);
    EXPECT_EQ(fake::world().open_handles, 0);
  }
}

// A record is taken only with CR LF line ends and each of the four keys exactly once, in any
// order, with no blank line and no unknown key. Length must be plain decimal digits from 1 to
// 4294967295; 4294967297 is refused although taking it modulo 2^32 would give 1. Version, address
// and validator are taken up to 31, 511 and 255 characters, and none may hold a control character
// or NUL.
TEST(ResumeRecord, TakesOnlyAWholeRecord) {
  const std::string whole = record_text("1.0.6", kPatchAddress, kETag, "27");
  const std::string address511 = "http://x/" + std::string(502, 'a');
  struct Case {
    const char* note;
    std::string text;
    bool taken;
  } const cases[] = {
      {"as written", whole, true},
      {"keys in another order", "length=27\r\nvalidator=\"v1\"\r\nversion=1.0.6\r\naddress=x\r\n",
       true},
      {"line feeds alone", "version=1.0.6\naddress=x\nvalidator=v\nlength=27\n", false},
      {"the last line cut", whole.substr(0, whole.size() - 2), false},
      {"a field missing", record_text("1.0.6", kPatchAddress, kETag, "27").substr(
                              0, whole.find("length=")), false},
      {"a key twice", whole + "length=27\r\n", false},
      {"an unknown key", whole + "mirror=x\r\n", false},
      {"a blank line", whole + "\r\n", false},
      {"a key without a value", record_text("1.0.6", kPatchAddress, "", "27"), false},
      {"length 0", record_text("1.0.6", kPatchAddress, kETag, "0"), false},
      {"length 4294967295", record_text("1.0.6", kPatchAddress, kETag, "4294967295"), true},
      {"length 4294967296", record_text("1.0.6", kPatchAddress, kETag, "4294967296"), false},
      {"a length that would wrap round to 1",
       record_text("1.0.6", kPatchAddress, kETag, "4294967297"), false},
      {"length with a sign", record_text("1.0.6", kPatchAddress, kETag, "+27"), false},
      {"length with a blank", record_text("1.0.6", kPatchAddress, kETag, "27 "), false},
      {"version of 31 characters", record_text(std::string(31, 'v'), "x", "v", "1"), true},
      {"version of 32 characters", record_text(std::string(32, 'v'), "x", "v", "1"), false},
      {"address of 511 characters", record_text("1", address511, "v", "1"), true},
      {"address of 512 characters", record_text("1", address511 + "a", "v", "1"), false},
      {"validator of 255 characters", record_text("1", "x", std::string(255, 'e'), "1"), true},
      {"validator of 256 characters", record_text("1", "x", std::string(256, 'e'), "1"), false},
      {"a control character", record_text("1.0.6", kPatchAddress, "\"v\x01\"", "27"), false},
      {"a NUL", record_text("1.0.6", kPatchAddress, std::string("\"v\0\"", 4), "27"), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ResumeRecord record;
    // data() and size() are passed so a NUL inside the text reaches the parser.
    EXPECT_EQ(parse_resume_record(c.text.data(), c.text.size(), &record), c.taken);
  }
  // What the launcher writes, it reads back.
  fixture::install_folder();
  ResumeRecord written = {"1.0.6", "http://x/p.exe", "\"v1\"", 4294967295u};
  ASSERT_TRUE(write_resume_record(written));
  ResumeRecord read;
  ASSERT_TRUE(read_resume_record(&read));
  EXPECT_STREQ(read.version, "1.0.6");
  EXPECT_STREQ(read.address, "http://x/p.exe");
  EXPECT_STREQ(read.validator, "\"v1\"");
  EXPECT_EQ(read.length, 4294967295u);
}

}  // namespace

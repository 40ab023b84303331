// The repair's download worker: each damaged file from files/<sha256>
// beside the list's address, then beside each mirror's, into <name>.part,
// resumed, checked, and nothing left behind when it does not complete.
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "update/file_repair.h"
#include "update/transfer.h"

namespace {

const char kListAddress[] = "http://files.test/k2/files.txt?v=2#top";
const char kMirror[] = "http://mirror.test/k2/patch.exe";
// 40 bytes, which the cases' numbers rest on: whole() sends 10 then 30, a part of "the modif"
// resumes at byte 9, and bytes 2-39/40 are its last 38.
const std::string kNew = "the modification's archive, as published";

std::vector<RepairOutcome> g_reports;

void record_report(PlatWindow, RepairOutcome outcome) { g_reports.push_back(outcome); }

// One job's inputs, built file by file with add; the job that run builds points into these fields.
struct Repair {
  FilesList list = {};
  // Parallel to list.files: add sets each entry true, and a test clears one so the worker skips
  // that file.
  bool wanted[kMaxListedFiles] = {};
  UpdateInfo info = {};

  // Appends a listed file with content's digest; a zero size, the default, means content's own
  // length. Callers keep within kMaxListedFiles entries and within file.name's room.
  void add(const std::string& name, const std::string& content, uint64_t size = 0) {
    ListedFile& file = list.files[list.count];
    wanted[list.count++] = true;
    std::string hex = fake::digest_hex(content);
    for (int i = 0; i < 32; ++i) {
      file.sha256[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    file.size = size ? size : content.size();
    strcpy(file.name, name.c_str());
  }

  // Runs the worker as the dialog's thread would see it; the dialog's result.
  int run() {
    static int dialog;
    g_reports.clear();
    RepairJob job = {&dialog, &list, wanted, kListAddress, &info, record_report};
    // Zero here means a run whose worker ends no dialog returns 0, which
    // LeavesNoPartWhenTheDialogGoes relies on.
    fake::world().dialog_result = 0;
    repair_worker(&job);
    return fake::world().dialog_result;
  }
};

std::string beside_list(const std::string& content) {
  return "http://files.test/k2/files/" + fake::digest_hex(content);
}
std::string beside_mirror(const std::string& content) {
  return "http://mirror.test/k2/files/" + fake::digest_hex(content);
}

// Every request, as "L" (the list's side) or "M" (the mirror's) and its
// extra header lines.
std::vector<std::string> requests() {
  std::vector<std::string> seen;
  for (const auto& request : fake::world().requests) {
    // rfind(prefix, 0) == 0 is a starts-with test; an address on neither side becomes "?", so a
    // stray request fails the comparison.
    std::string side = request.address.rfind("http://files.test/k2/files/", 0) == 0     ? "L"
                       : request.address.rfind("http://mirror.test/k2/files/", 0) == 0 ? "M"
                                                                                        : "?";
    // Headers follow a space, as in "L Range: bytes=9-\r\n"; a plain request is the letter alone.
    seen.push_back(side + (request.headers.empty() ? "" : " " + request.headers));
  }
  return seen;
}

// Two chunks cut at byte 10, so progress sees a step inside a file; the body must hold at least 10
// bytes, as substr throws past its end.
fake::HttpAnswer whole(const std::string& body) {
  fake::HttpAnswer answer;
  answer.chunks = {body.substr(0, 10), body.substr(10)};
  answer.honours_range = true;
  return answer;
}

// The setup the worker tests share: the installed folder, one mirror, and QueltArt.Quelt listed
// with kNew's hash.
Repair& one_file(Repair& repair) {
  fixture::install_folder();
  fake::world().clock_step = 100;
  repair.info.mirror_count = 1;
  strcpy(repair.info.mirrors[0], kMirror);
  repair.add("QueltArt.Quelt", kNew);
  return repair;
}

TEST(RepairWorker, FetchesEachFileFromTheFirstAddressThatGivesItsHash) {
  // Same length as kNew, so only the hash, not the size, tells it apart.
  const std::string kWrong(kNew.size(), 'x');  // the right length, other bytes
  struct Case {
    const char* what;
    const char* left_part;  // what a killed launcher left in the part; null: none
    std::function<void()> serve;
    std::vector<std::string> requests;
    RepairOutcome outcome;  // kRepairComplete, or the one reported
  };
  // Traced: a part of "the modif" resumes from byte 9; a full-length part of other bytes, or a
  // resumed file that fails its hash, is fetched again whole; the mirror is asked only after the
  // list's side gave other bytes, another length or an error status, and with no answer each side
  // is tried five times.
  const Case cases[] = {
      {"a missing part: the whole file from the list's side", nullptr,
       [] { fake::world().http[beside_list(kNew)] = whole(kNew); }, {"L"}, kRepairComplete},
      {"a part cut short goes on from its end", "the modif",
       [] { fake::world().http[beside_list(kNew)] = whole(kNew); },
       {"L Range: bytes=9-\r\n"}, kRepairComplete},
      {"a whole part is only checked", kNew.c_str(), [] {}, {}, kRepairComplete},
      {"a whole part of other bytes is fetched anew", kWrong.c_str(),
       [] { fake::world().http[beside_list(kNew)] = whole(kNew); }, {"L"}, kRepairComplete},
      {"a short part of other bytes: the same side again, whole", "xxxxxxxxx",
       [] { fake::world().http[beside_list(kNew)] = whole(kNew); },
       {"L Range: bytes=9-\r\n", "L"}, kRepairComplete},
      {"a 206 of another offset: the next try asks for the whole file", "the modif",
       [] {
         // The first answer is a 206 starting at byte 2 though the worker asked from 9; later
         // answers come from http and ignore Range, so the retry gets the whole body.
         fake::HttpAnswer other = whole(kNew.substr(2));
         other.status = 206;
         other.honours_range = false;
         other.content_range = "bytes 2-39/40";
         fake::world().http_turns[beside_list(kNew)].push_back(other);
         fake::world().http[beside_list(kNew)] = whole(kNew);
         fake::world().http[beside_list(kNew)].honours_range = false;
       },
       {"L Range: bytes=9-\r\n", "L"}, kRepairComplete},
      {"other bytes from the list's side: the mirror's", nullptr,
       [kWrong] {
         fake::world().http[beside_list(kNew)] = whole(kWrong);
         fake::world().http[beside_mirror(kNew)] = whole(kNew);
       },
       {"L", "M"}, kRepairComplete},
      {"an error page of another length: the mirror's", nullptr,
       [] {
         fake::world().http[beside_list(kNew)] = whole("<html>not here</html>");
         fake::world().http[beside_mirror(kNew)] = whole(kNew);
       },
       {"L", "M"}, kRepairComplete},
      {"a 404 on the list's side: the mirror's", nullptr,
       [] {
         fake::world().http[beside_list(kNew)].status = 404;
         fake::world().http[beside_mirror(kNew)] = whole(kNew);
       },
       {"L", "M"}, kRepairComplete},
      {"other bytes everywhere", nullptr,
       [kWrong] {
         fake::world().http[beside_list(kNew)] = whole(kWrong);
         fake::world().http[beside_mirror(kNew)] = whole(kWrong);
       },
       {"L", "M"}, kRepairBadDownload},
      {"no server answers", nullptr, [] {},
       {"L", "L", "L", "L", "L", "M", "M", "M", "M", "M"}, kRepairNoInternet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Repair repair;
    one_file(repair);
    if (c.left_part) fake::world().files["QueltArt.Quelt.part"] = c.left_part;
    c.serve();
    // A complete repair ends the dialog with kDownloadComplete and reports nothing; any other
    // reports its one outcome and ends it with kDownloadFailed.
    bool complete = c.outcome == kRepairComplete;
    EXPECT_EQ(repair.run(), complete ? kDownloadComplete : kDownloadFailed);
    EXPECT_EQ(requests(), c.requests);
    EXPECT_EQ(g_reports, complete ? std::vector<RepairOutcome>{}
                                  : std::vector<RepairOutcome>{c.outcome});
    // Only a complete repair leaves its parts, each the list's file.
    if (complete) {
      EXPECT_EQ(fake::world().files["QueltArt.Quelt.part"], kNew);
    } else {
      EXPECT_EQ(fake::world().files.count("QueltArt.Quelt.part"), 0u);
    }
    // The installed file itself is never written: the repair only fills the part.
    EXPECT_EQ(fake::world().files["QueltArt.Quelt"], "content of QueltArt.Quelt");
    EXPECT_EQ(fake::world().open_handles, 0);
  }
}

// Two wanted files of 40 and 16 bytes give one bar of 56; the unwanted third is neither fetched
// nor counted.
TEST(RepairWorker, ShowsOneProgressOverAllFiles) {
  Repair repair;
  one_file(repair);
  const std::string kSecond = "a pack's archive";
  repair.add("QueltExpack01.quelt", kSecond);
  repair.add("QueltAudio.Quelt", "not wanted");
  repair.wanted[2] = false;
  fake::world().http[beside_list(kNew)] = whole(kNew);
  fake::world().http[beside_list(kSecond)] = whole(kSecond);
  EXPECT_EQ(repair.run(), kDownloadComplete);
  // The bar's range once, then each count and position as it changes (the
  // double's clock makes every read due).
  std::vector<std::string> shown;
  std::map<std::string, std::string> last;  // control -> its last line
  for (const auto& line : fake::world().log) {
    // Skips lines for anything but controls, and a control's line equal to its last one; bytes 8
    // to 11 are the control's id after "control ".
    if (line.rfind("control ", 0) != 0 || last[line.substr(8, 4)] == line) continue;
    last[line.substr(8, 4)] = line;
    shown.push_back(line.substr(8));
  }
  // Traced: 0, then 10 after kNew's first chunk, 40 at its end, 50 after the second file's first
  // chunk, 56 at its end.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "1001 range 0..56", "1002 text 0/56 bytes", "1001 pos 0",
                       "1002 text 10/56 bytes", "1001 pos 10", "1002 text 40/56 bytes",
                       "1001 pos 40", "1002 text 50/56 bytes", "1001 pos 50",
                       "1002 text 56/56 bytes", "1001 pos 56"}));
  EXPECT_EQ(fake::world().log.back(), "end dialog 2");
  EXPECT_EQ(fake::world().files["QueltExpack01.quelt.part"], kSecond);
  EXPECT_EQ(fake::world().files.count("QueltAudio.Quelt.part"), 0u);
}

TEST(RepairWorker, CountsFilesOf4GiBAndMore) {
  // 5 GiB + 3: the server sends three bytes of it, then nothing more.
  const uint64_t kSize = (5ull << 30) + 3;
  Repair repair;
  one_file(repair);
  // Set after add so the listed size, not kNew's 40 bytes, is what the bar counts.
  repair.list.files[0].size = kSize;
  fake::HttpAnswer answer;
  answer.chunks = {"abc"};
  // The answer declares the whole 5 GiB + 3 as its length yet sends only three bytes.
  answer.length = kSize;
  answer.length_set = true;
  fake::world().http[beside_list(kNew)] = answer;
  fake::world().window_checks_left = 4;  // gone during the first wait
  repair.run();
  auto logged = [](const std::string& line) {
    const auto& log = fake::world().log;
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  // 5368709123 >> 2 is 1342177280, which fits an int; >> 1 gives 2684354561, which would not.
  EXPECT_TRUE(logged("control 1001 range 0..1342177280"));  // the total, shifted into an int
  EXPECT_TRUE(logged("control 1002 text 3/5368709123 bytes, reconnecting..."));
  EXPECT_EQ(fake::world().files.count("QueltArt.Quelt.part"), 0u);
}

// The dialog goes after 0 to 3 window checks, so the worker meets it gone at a different step each
// time.
TEST(RepairWorker, LeavesNoPartWhenTheDialogGoes) {
  for (int checks : {0, 1, 2, 3}) {
    SCOPED_TRACE(checks);
    Repair repair;
    one_file(repair);
    fake::world().http[beside_list(kNew)] = whole(kNew);
    fake::world().window_checks_left = checks;
    EXPECT_EQ(repair.run(), 0);  // the worker ends no dialog that is gone
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(fake::world().files.count("QueltArt.Quelt.part"), 0u);
    EXPECT_EQ(fake::world().open_handles, 0);
  }
}

// Each case keeps scheme and host, drops query and fragment even where they hold a slash, and puts
// files/<hex> after the path's last slash, or after a slash of its own when there is no path.
TEST(RepairFileAddress, IsFilesSlashHashBesideTheAddress) {
  unsigned char sha[32];
  for (int i = 0; i < 32; ++i) sha[i] = static_cast<unsigned char>(i * 8);
  // Byte i is i*8, so its two hex digits run 00, 08, 10 and on to f8.
  const std::string kHex = "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8";
  struct Case {
    const char* address;
    const char* expected;  // null: does not fit
  } cases[] = {
      {"http://h.test/k2/files.txt", "http://h.test/k2/files/"},
      {"https://h.test/files.txt?a=/b#c/d", "https://h.test/files/"},
      {"http://h.test/k2/#frag/x", "http://h.test/k2/files/"},
      {"http://h.test", "http://h.test/files/"},
      {"http://h.test?x=/y", "http://h.test/files/"},
  };
  for (const auto& c : cases) {
    char result[kAddressSize];
    ASSERT_TRUE(repair_file_address(c.address, sha, result, sizeof result)) << c.address;
    EXPECT_EQ(result, std::string(c.expected) + kHex) << c.address;
  }
  // The boundary: the whole result and its NUL, and one byte less.
  const char* base = "http://h.test/k2/files.txt";
  // 23 characters of prefix, 64 hex digits and the NUL: 88 bytes are enough, 87 are refused.
  size_t needed = strlen("http://h.test/k2/files/") + 64 + 1;
  char result[kAddressSize];
  EXPECT_TRUE(repair_file_address(base, sha, result, needed));
  EXPECT_FALSE(repair_file_address(base, sha, result, needed - 1));
}

}  // namespace

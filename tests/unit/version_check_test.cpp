/*
 * Tests the update check against a scripted fake world, from parsing the version file to what the
 * player sees. Most tests serve a version file, script the message box answers and call
 * check_for_update. They then read back the boxes, browser openings, requests and log lines the
 * fake recorded, and paths that end the process run inside fixture::exit_code_of.
 * scan_version_file splits the file into a version, a mode, an address, an optional sha256 word
 * and mirror words. decide_update maps a fetch outcome plus that scan to one decision. With a key,
 * the check also fetches the address with ".sig" appended, and the file counts only if that
 * signature matches.
 */
#include <string.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/deliverable.h"
#include "launch/update_offer.h"
#include "update/version_check.h"

namespace {

const char kAddress[] = "http://update.test/launcher/version.html";
const char kPatchAddress[] = "http://update.test/patch.exe";

// Creates the install folder, stores installed as the Version setting unless it is null (a null
// leaves the setting absent), and serves body as a single chunk at kAddress. Callers that need
// other chunks, statuses or reachability overwrite that entry afterwards.
void serve_version_file(const std::string& body, const char* installed = "1.0.5") {
  fixture::install_folder();
  if (installed) fake::world().settings["Version"] = installed;
  fake::world().http[kAddress].chunks = {body};
}

TEST(VersionFile, ScansThreeWordsWithinTheirBuffers) {
  struct Case {
    const char* note;
    std::string body;
    std::string version, mode, address;
  } const cases[] = {
      {"one per line", "1.0.6\nYES\nhttp://x/p.exe\n", "1.0.6", "YES", "http://x/p.exe"},
      {"any white space", "  1.0.6 \r\n\t NO   http://x/\r\n", "1.0.6", "NO", "http://x/"},
      {"one word", "1.0.6", "1.0.6", "", ""},
      {"empty", "", "", "", ""},
      {"words cut, the rest skipped", std::string(40, 'v') + " " + std::string(20, 'm') + " " +
           std::string(600, 'a'),
       std::string(31, 'v'), std::string(11, 'm'), std::string(511, 'a')},
      {"a long version never spills into the mode", std::string(31, 'v') + "YES http://x/",
       std::string(31, 'v'), "http://x/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    UpdateInfo info;
    // Both outputs start filled with 'Z', so a field left without its NUL would fail the string
    // comparison instead of reading as empty by luck.
    memset(&info, 'Z', sizeof info);
    char mode[kModeSize];
    memset(mode, 'Z', sizeof mode);
    scan_version_file(c.body.c_str(), &info, mode);
    EXPECT_EQ(std::string(info.remote_version), c.version);
    EXPECT_EQ(std::string(mode), c.mode);
    EXPECT_EQ(std::string(info.update_address), c.address);
  }
}

TEST(CheckForUpdate, OffersOnlyForADifferentVersionAndAKnownMode) {
  struct Case {
    const char* note;
    const char* installed;
    std::string body;
    const char* text;  // nullptr: no offer
  } const cases[] = {
      {"same version, YES", "1.0.5", "1.0.5 YES http://x/", nullptr},
      {"same version, NO", "1.0.5", "1.0.5 NO http://x/", nullptr},
      {"1.2 vs 1.10 is an update", "1.2", "1.10 NO http://x/",
       "There is a new update available (1.10), a browser window will be opened where you can "
       "download it."},
      {"1.3 vs 1.2 is an update too", "1.3", "1.2 YES http://x/",
       "There is a new update available (1.2), the launcher will now download it."},
      {"versions compare case-sensitively", "v1", "V1 NO http://x/",
       "There is a new update available (V1), a browser window will be opened where you can "
       "download it."},
      {"lower-case yes", "1.0.5", "1.0.6 yes http://x/", nullptr},
      {"lower-case no", "1.0.5", "1.0.6 no http://x/", nullptr},
      {"Yes in another case", "1.0.5", "1.0.6 Yes http://x/", nullptr},
      {"YES! is no mode", "1.0.5", "1.0.6 YES! http://x/", nullptr},
      {"one-word file", "1.0.5", "1.0.6", nullptr},
      {"an error page", "1.0.5", "<html><body>Not Found</body></html>", nullptr},
      {"version with & is no download offer", "1.0.5", "1.0&del YES http://x/", nullptr},
      {"version with a path is no download offer", "1.0.5", "..\\..\\x YES http://x/", nullptr},
      {"version with % is no download offer", "1.0.5", "%PATH% YES http://x/", nullptr},
      {"the browser offer shows any version", "1.0.5", "1.0&6 NO http://x/",
       "There is a new update available (1.0&6), a browser window will be opened where you can "
       "download it."},
      {"40-character versions compare in 31", "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv",
       std::string(40, 'v') + " YES http://x/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_version_file(c.body, c.installed);
    // Cancel declines every offer, so the check returns here instead of downloading or opening a
    // browser.
    fake::world().message_box_answers = {kIdCancel};
    check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true);
    if (!c.text) {
      EXPECT_TRUE(fake::world().message_boxes.empty());
      continue;
    }
    ASSERT_EQ(fake::world().message_boxes.size(), 1u);
    const auto& box = fake::world().message_boxes[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "New Update Available");
    EXPECT_EQ(box.type, 0x41u);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_TRUE(fake::world().browser.empty());
  }
}

// Taking a NO offer opens the address in the browser and ends the process with code 0.
TEST(CheckForUpdate, BrowserPathOpensTheAddressAndEnds) {
  serve_version_file("1.0.6\nNO\nhttp://www.example.test/download\n");
  unsigned code = fixture::exit_code_of([] { check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true); });
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(fake::world().browser, std::vector<std::string>{"http://www.example.test/download"});

  // No browser could be opened: the run goes on, as after a declined offer.
  serve_version_file("1.0.6\nNO\nhttp://www.example.test/download\n");
  fake::world().browser_fails = true;
  check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true);
  EXPECT_EQ(fake::world().message_boxes.size(), 1u);
  EXPECT_NE(std::find(fake::world().log.begin(), fake::world().log.end(),
                      "browser http://www.example.test/download failed"),
            fake::world().log.end());
}

// The patch address is unreachable, so the download the dialog starts cannot finish and the call
// comes back to the test. g_update_info still holds the version and address the scan found.
TEST(CheckForUpdate, AcceptedDownloadRunsTheDialog) {
  serve_version_file("1.0.6\nYES\nhttp://update.test/patch.exe\n");
  fake::world().http[kPatchAddress].reachable = false;
  check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true);
  EXPECT_STREQ(g_update_info.remote_version, "1.0.6");
  EXPECT_STREQ(g_update_info.update_address, kPatchAddress);
  const auto& log = fake::world().log;
  EXPECT_NE(std::find(log.begin(), log.end(), "download dialog"), log.end());
}

// A launcher.bat held open counts as a waiting install script, and the check then asks the server
// nothing and makes no offer. A script that is only present was left by an ended run and does not
// block. In no case is the script's content changed.
TEST(CheckForUpdate, NoOfferWhileAnInstallScriptWaits) {
  struct Case {
    const char* note;
    bool script;    // launcher.bat is there
    bool held;      // and held open, as a waiting script holds it
    bool offered;
  } const cases[] = {
      {"a script waits for the folder", true, true, false},
      {"a script left by a run that ended", true, false, true},
      {"no script", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_version_file("1.0.6\nYES\nhttp://update.test/patch.exe\n");
    if (c.script) fake::world().files["launcher.bat"] = "the script of 1.0.5";
    if (c.held) fake::world().open_files.insert("launcher.bat");
    fake::world().message_box_answers = {kIdCancel};
    check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true);
    EXPECT_EQ(fake::world().message_boxes.size(), c.offered ? 1u : 0u);
    EXPECT_EQ(fake::world().requests.empty(), !c.offered) << "the server was asked";
    if (c.script) {
      EXPECT_EQ(fake::world().files["launcher.bat"], "the script of 1.0.5");
    }
  }
}

// With no Version setting the install counts as broken. The check shows one warning box, then ends
// the process with code 0 before any offer.
TEST(CheckForUpdate, MissingVersionSettingIsABrokenInstall) {
  serve_version_file("1.0.6 YES http://x/", nullptr);
  unsigned code = fixture::exit_code_of([] { check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true); });
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(fake::world().message_boxes.size(), 1u);
  EXPECT_EQ(fake::world().message_boxes[0].text,
            "Please reinstall, there are some Corrupt/Missing files");
  EXPECT_EQ(fake::world().message_boxes[0].caption, "Expack0X");
  EXPECT_EQ(fake::world().message_boxes[0].type, 0x30u);
}

// Every failure, from opening the Internet session to a later read, must end the check quietly.
// There is no box, every handle is closed and no lookup of the Version setting is logged.
// fail_read_at picks the read that fails: 0 is the first, 1 the second chunk's, and -1 none.
TEST(CheckForUpdate, NetworkFailuresAreSilent) {
  struct Case {
    const char* note;
    bool internet_fails;
    bool reachable;
    int fail_read_at;
  } const cases[] = {
      {"no Internet", true, true, -1},
      {"server unreachable", false, false, -1},
      {"first read fails", false, true, 0},
      {"transfer breaks", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_version_file("1.0.6 NO http://x/", nullptr);  // would end the process if read
    fake::world().internet_open_fails = c.internet_fails;
    fake::world().http[kAddress].reachable = c.reachable;
    fake::world().http[kAddress].chunks = {"1.0.6 ", "NO http://x/"};
    fake::world().http[kAddress].fail_read_at = c.fail_read_at;
    check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true);
    EXPECT_TRUE(fake::world().message_boxes.empty());
    EXPECT_EQ(fake::world().open_handles, 0);
    for (const auto& line : fake::world().log) EXPECT_NE(line, "setting Version");
  }
}

// The first read asks for 65535 bytes, leaving room for the NUL. After the 3 bytes of "1.0" it
// asks for 65532, after ".5" for 65530, and the blank chunk fills the rest, so no fourth read is
// made. The words read give 1.0.5, the installed version, so no box appears.
TEST(CheckForUpdate, ReadsTheBodyInPiecesAndCutsItSoTheNulFits) {
  // 70,000 bytes: a version word, then blanks, then more than the buffer holds.
  serve_version_file("1.0.5" + std::string(69995, ' '));
  fake::world().http[kAddress].chunks = {"1.0", ".5", std::string(69995, ' ')};
  check_for_update(kVersionFileAddress, kBuiltInUpdateKey, true);
  EXPECT_TRUE(fake::world().message_boxes.empty());
  std::vector<std::string> reads;
  for (const auto& line : fake::world().log) {
    if (line.rfind("read ", 0) == 0) reads.push_back(line);
  }
  // Each read asks for the room left; none once the buffer is full.
  EXPECT_EQ(reads, (std::vector<std::string>{"read 65535", "read 65532", "read 65530"}));
}

// With no key, the check fetches no signature file and needs none.
const UpdateKey kNoKey = {nullptr, 0};
// This is the fake's test key, matching the signatures fake::sign makes.
const UpdateKey kTestKey = {fake::kTestKeyBlob, sizeof fake::kTestKeyBlob};

// Whether the check made a download or browser offer; answers Cancel.
bool offered(const std::string& body, const UpdateKey& key,
             void (*tamper)(fake::World&) = nullptr) {
  // Serves body with a valid signature of it at the address plus ".sig". tamper runs after both
  // are set, so it can change either one. Any box counts as an offer, since Cancel declines it.
  serve_version_file(body);
  fake::world().http[std::string(kAddress) + ".sig"].chunks = {fake::sign(body)};
  if (tamper) tamper(fake::world());
  fake::world().message_box_answers = {kIdCancel};
  check_for_update(kAddress, key, true);
  return !fake::world().message_boxes.empty();
}

// The fourth word counts only as lower-case "sha256=" followed by exactly 64 hex digits in either
// case. Those digits are stored as 32 bytes, so 32 a's then 32 5's give 0xAA first and 0x55 last.
// A wrong length or a non-hex digit makes the word broken. Any other prefix means there is no
// checksum word at all.
TEST(VersionFile, TheFourthWordIsThePatchsChecksum) {
  const std::string hex = std::string(32, 'a') + std::string(32, '5');
  const std::string upper = std::string(32, 'A') + std::string(32, '5');
  struct Case {
    const char* note;
    std::string fourth;
    ChecksumWord word;
  } const cases[] = {
      {"absent", "", kNoChecksum},
      {"present", "sha256=" + hex, kChecksum},
      {"upper-case digits", "sha256=" + upper, kChecksum},
      {"words after it are ignored", "sha256=" + hex + " more words", kChecksum},
      {"63 digits", "sha256=" + hex.substr(1), kBrokenChecksum},
      {"65 digits", "sha256=" + hex + "a", kBrokenChecksum},
      {"not hex", "sha256=" + hex.substr(2) + "zz", kBrokenChecksum},
      {"another word", "md5=" + hex, kNoChecksum},
      {"the prefix is lower case", "SHA256=" + hex, kNoChecksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    UpdateInfo info;
    char mode[kModeSize];
    scan_version_file(("1.0.6 YES http://x/p.exe " + c.fourth).c_str(), &info, mode);
    EXPECT_STREQ(info.update_address, "http://x/p.exe");
    EXPECT_EQ(info.checksum_word, c.word);
    if (c.word == kChecksum) {
      EXPECT_EQ(info.checksum[0], 0xAA);
      EXPECT_EQ(info.checksum[31], 0x55);
    }
  }
}

TEST(VersionFile, MirrorWordsFollowTheAddress) {
  const std::string sum = "sha256=" + std::string(64, 'a');
  const std::string long_address = "http://m/" + std::string(502, 'x');  // 511 characters
  struct Case {
    const char* note;
    std::string after_address;
    std::vector<std::string> mirrors;
  } const cases[] = {
      {"after the checksum", sum + " mirror=http://m1/p.exe\r\nmirror=https://m2/p.exe",
       {"http://m1/p.exe", "https://m2/p.exe"}},
      {"without a checksum", "mirror=http://m1/p.exe", {"http://m1/p.exe"}},
      {"any letter case in the scheme", "mirror=HTTPS://m1/p.exe", {"HTTPS://m1/p.exe"}},
      {"only web addresses", sum + " mirror=ftp://m/p.exe mirror=file:///C:/p.exe "
       "mirror=\\\\host\\p.exe mirror=C:\\p.exe mirror= mirror=http://m1/p.exe",
       {"http://m1/p.exe"}},
      {"other words are skipped", sum + " note mirror:http://x/ MIRROR=http://x/ "
       "mirror=http://m1/p.exe", {"http://m1/p.exe"}},
      {"a fifth mirror is ignored",
       "mirror=http://m1/ mirror=http://m2/ mirror=http://m3/ mirror=http://m4/ mirror=http://m5/",
       {"http://m1/", "http://m2/", "http://m3/", "http://m4/"}},
      {"511 characters fit", "mirror=" + long_address, {long_address}},
      {"512 are never cut into another address",
       "mirror=" + long_address + "y mirror=http://m1/", {"http://m1/"}},
      {"none", sum, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    UpdateInfo info;
    memset(&info, 'Z', sizeof info);
    char mode[kModeSize];
    scan_version_file(("1.0.6 YES http://x/p.exe " + c.after_address).c_str(), &info, mode);
    EXPECT_STREQ(info.update_address, "http://x/p.exe");
    std::vector<std::string> mirrors;
    // The loop is also bounded by kMaxMirrors, so a wrong count fails the comparison instead of
    // reading past the array.
    for (unsigned i = 0; i < info.mirror_count && i < kMaxMirrors; ++i) {
      mirrors.push_back(info.mirrors[i]);
    }
    EXPECT_EQ(mirrors, c.mirrors);
    EXPECT_EQ(info.mirror_count, c.mirrors.size());
  }
}

// A UTF-8 byte-order mark before the version is skipped, so it neither hides a new version nor
// fakes one. Only a 2xx status counts as a version file, so an error or redirect page carrying the
// same words makes no offer. A broken checksum blocks the download offer.
TEST(CheckForUpdate, WhatModdersEditorsAndHostsDo) {
  struct Case {
    const char* note;
    std::string body;
    unsigned status;
    bool offer;
  } const cases[] = {
      {"a byte-order mark is skipped: no offer for the same version",
       "\xEF\xBB\xBF" "1.0.5\r\nYES\r\nhttp://x/p.exe\r\n", 200, false},
      {"a byte-order mark is skipped: an offer for a new version",
       "\xEF\xBB\xBF" "1.0.6\r\nYES\r\nhttp://x/p.exe\r\n", 200, true},
      {"a host's error page is no version file", "1.0.6 NO http://x/", 404, false},
      {"a redirect page neither", "1.0.6 NO http://x/", 302, false},
      {"any 2xx is", "1.0.6 NO http://x/", 203, true},
      {"a broken checksum makes no download offer", "1.0.6 YES http://x/ sha256=12", 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_version_file(c.body);
    fake::world().http[kAddress].status = c.status;
    fake::world().message_box_answers = {kIdCancel};
    check_for_update(kAddress, kNoKey, true);
    EXPECT_EQ(fake::world().message_boxes.size(), c.offer ? 1u : 0u);
  }
}

TEST(CheckForUpdate, TheBrowserOpensOnlyWebPages) {
  struct Case {
    const char* address;
    bool offer;
  } const cases[] = {
      {"http://www.example.test/download", true},
      {"HTTPS://www.example.test/download", true},
      {"Http://x", true},
      {"file:///C:/windows/system32/notepad.exe", false},
      {"C:\\windows\\system32\\notepad.exe", false},
      {"\\\\host\\share\\setup.exe", false},
      {"http:/x", false},
      {"ftp://x/", false},
      {"mailto:someone@example.test", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    serve_version_file(std::string("1.0.6 NO ") + c.address);
    if (c.offer) {
      EXPECT_EQ(fixture::exit_code_of([] { check_for_update(kAddress, kNoKey, true); }), 0u);
      EXPECT_EQ(fake::world().browser, std::vector<std::string>{c.address});
    } else {
      check_for_update(kAddress, kNoKey, true);
      EXPECT_TRUE(fake::world().message_boxes.empty());
      EXPECT_TRUE(fake::world().browser.empty());
    }
  }
}

// With a key, the file counts only when the signature at its address plus ".sig" verifies over the
// exact bytes served. A changed body, a 404 or unreachable signature, a cut or lengthened
// signature, or another key's signature each drop the offer. A signed YES offer also needs the
// checksum word.
TEST(CheckForUpdate, WithAKeyOnlyASignedVersionFileCounts) {
  const std::string yes = "1.0.6 YES http://x/p.exe sha256=" + std::string(64, 'a');
  struct Case {
    const char* note;
    std::string body;
    void (*tamper)(fake::World&);
    bool offer;
  } const cases[] = {
      {"signed", yes, nullptr, true},
      {"signed browser offer", "1.0.6 NO http://x/", nullptr, true},
      // Whole and with its checksum: only the signature can refuse it.
      {"changed after signing", yes,
       [](fake::World& w) {
         // The served signature still covers the body offered() signed, not this one.
         w.http[kAddress].chunks = {"1.0.7 YES http://x/p.exe sha256=" + std::string(64, 'a')};
       },
       false},
      {"no signature", yes,
       [](fake::World& w) { w.http[std::string(kAddress) + ".sig"].status = 404; }, false},
      {"signature unreachable", yes,
       [](fake::World& w) { w.http[std::string(kAddress) + ".sig"].reachable = false; }, false},
      {"truncated signature", yes,
       [](fake::World& w) { w.http[std::string(kAddress) + ".sig"].chunks[0].resize(383); },
       false},
      {"signature with a byte more", yes,
       [](fake::World& w) { w.http[std::string(kAddress) + ".sig"].chunks[0] += 'x'; }, false},
      {"another key's signature", yes,
       [](fake::World& w) { w.http[std::string(kAddress) + ".sig"].chunks = {fake::sign("other")}; },
       false},
      {"a signed YES offer needs the checksum", "1.0.6 YES http://x/p.exe", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(offered(c.body, kTestKey, c.tamper), c.offer);
  }
  // Without a key no signature is asked for, and none is needed.
  EXPECT_TRUE(offered("1.0.6 YES http://x/p.exe", kNoKey,
                      [](fake::World& w) { w.http.erase(std::string(kAddress) + ".sig"); }));
  // No log line of the run mentions .sig, so without a key no signature was requested.
  for (const auto& line : fake::world().log) EXPECT_EQ(line.find(".sig"), std::string::npos);
}

// The fake records the timeout the check sets, here 10000 ms.
TEST(CheckForUpdate, TheCheckGivesASilentServerTenSeconds) {
  serve_version_file("1.0.5 NO http://x/");
  check_for_update(kAddress, kNoKey, true);
  EXPECT_EQ(fake::world().internet_timeout, 10000u);
}

}  // namespace

namespace {

// The one rule the run's check and the self-check ask: each answer, the
// decision and its reason.
TEST(DecideUpdate, EachAnswerGetsItsDecisionAndReason) {
  // Fetch failures map straight to their own decisions with an empty body. An empty installed
  // version gives kDecideNoInstalledVersion. signed_file makes a YES without a checksum refused,
  // where an unsigned file would be downloaded.
  const std::string digest = "sha256=" + std::string(64, 'a');
  struct Case {
    const char* note;
    FetchOutcome fetched;
    const char* installed;
    std::string body;
    bool signed_file;
    UpdateDecision decision;
  } const cases[] = {
      {"a download", kFetched, "1.0.5", "1.0.6 YES http://x/p.exe", false, kDecideDownload},
      {"a signed download with its checksum", kFetched, "1.0.5",
       "1.0.6 YES http://x/p.exe " + digest, true, kDecideDownload},
      {"a page", kFetched, "1.0.5", "1.0.6 NO https://x/", false, kDecidePage},
      {"an older version is an update too", kFetched, "1.0.6", "1.0.5 NO http://x/", false,
       kDecidePage},
      {"the installed version", kFetched, "1.0.5", "1.0.5 YES http://x/p.exe", false,
       kDecideSameVersion},
      {"no installed version", kFetched, "", "1.0.6 YES http://x/p.exe", false,
       kDecideNoInstalledVersion},
      {"an unsafe version", kFetched, "1.0.5", "..\\x YES http://x/p.exe", false,
       kDecideUnsafeVersion},
      {"a broken checksum", kFetched, "1.0.5", "1.0.6 YES http://x/p.exe sha256=ab", false,
       kDecideBrokenChecksum},
      {"a signed file without a checksum", kFetched, "1.0.5", "1.0.6 YES http://x/p.exe", true,
       kDecideNoChecksum},
      {"a page that is no web page", kFetched, "1.0.5", "1.0.6 NO C:\\x.exe", false,
       kDecidePageNotWeb},
      {"an unknown mode", kFetched, "1.0.5", "1.0.6 Yes http://x/p.exe", false,
       kDecideUnknownMode},
      {"no answer", kNoAnswer, "1.0.5", "", false, kDecideNoAnswer},
      {"an error status", kErrorStatus, "1.0.5", "", false, kDecideErrorStatus},
      {"no signature", kNoSignature, "1.0.5", "", true, kDecideNoSignature},
      {"a wrong signature", kWrongSignature, "1.0.5", "", true, kDecideWrongSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    UpdateInfo info;
    char mode[kModeSize];
    scan_version_file(c.body.c_str(), &info, mode);
    EXPECT_EQ(decide_update(c.fetched, c.installed, info, mode, c.signed_file), c.decision);
  }
}

}  // namespace

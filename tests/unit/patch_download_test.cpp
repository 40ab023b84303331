#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/update_offer.h"
#include "update/patch_download.h"
#include "update/version_check.h"

namespace {

const char kPatchAddress[] = "http://update.test/patch.exe";
const std::string kR1 =
    "Update could not be completed due to lack of Internet connection\n\n"
    "Please make sure you are connected to Internet";


fake::HttpAnswer& serve_patch(const std::vector<std::string>& chunks) {
  fixture::install_folder();
  strcpy(g_update_info.remote_version, "1.0.6");
  strcpy(g_update_info.update_address, kPatchAddress);
  fake::HttpAnswer& answer = fake::world().http[kPatchAddress];
  answer.chunks = chunks;
  return answer;
}

bool logged(const std::string& line) {
  const auto& log = fake::world().log;
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Runs the dialog with its worker, then what the main thread does after
// it; returns the exit code, or -1 when the process goes on.
long long run_worker() {
  try {
    download_and_install();
  } catch (const fake::ProcessExit& exit) {
    return exit.code;
  }
  return -1;
}

// Waits for launcher.lck to be free (the launcher has ended) for 30 s at
// most, runs the patch, deletes itself. It names no other file.
const char kScript106[] =
    "set n=0\r\r\n:l1\r\r\ndel launcher.lck\r\r\nif not EXIST launcher.lck goto l2\r\r\n"
    "set /a n+=1\r\r\nif %n% GTR 30 goto l2\r\r\nping -n 2 127.0.0.1 >nul\r\r\ngoto l1\r\r\n"
    ":l2\r\r\npatch_1.0.6.exe\r\r\ndel %0";

TEST(DownloadWorker, InstallsACompleteDownload) {
  serve_patch({"MZ first chunk ", "second chunk"});
  fake::world().files["patch_1.0.6.exe"] = "an earlier download";
  fake::world().files["update.tmp"] = "an earlier attempt";
  EXPECT_EQ(run_worker(), 0);

  EXPECT_EQ(fake::world().files["patch_1.0.6.exe"], "MZ first chunk second chunk");
  EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
  EXPECT_EQ(fake::world().files["launcher.bat"], kScript106);
  EXPECT_EQ(fake::world().files["launcher.bat"].size(), 176u);
  // The lock the script waits on is held by the launcher until it ends.
  EXPECT_TRUE(logged("create launcher.lck"));
  EXPECT_LT(std::find(fake::world().log.begin(), fake::world().log.end(), "create launcher.lck"),
            std::find(fake::world().log.begin(), fake::world().log.end(), "start launcher.bat ok"));
  ASSERT_EQ(fake::world().processes.size(), 1u);
  EXPECT_EQ(fake::world().processes[0].application, "launcher.bat");
  EXPECT_EQ(fake::world().processes[0].command_line, "<none>");
  EXPECT_TRUE(fake::world().processes[0].hidden);
  EXPECT_TRUE(fake::world().message_boxes.empty());
  EXPECT_EQ(fake::world().open_handles, 1);  // launcher.lck, closed by the process's end
  EXPECT_TRUE(logged("end dialog 2"));
  EXPECT_TRUE(logged("control 1001 range 0..27"));
  EXPECT_TRUE(logged("control 1002 text 0/27 bytes"));
  EXPECT_TRUE(logged("control 1002 text 15/27 bytes"));
  EXPECT_TRUE(logged("control 1002 text 27/27 bytes"));
  EXPECT_TRUE(logged("control 1001 pos 27"));
  EXPECT_TRUE(logged("read 65536"));
}

TEST(DownloadWorker, ProgressIsShownAtMostTenTimesASecond) {
  serve_patch({"aa", "bb", "cc", "dd", "ee", "ff"});
  fake::world().clock_step = 30;  // each chunk takes 30 ms
  EXPECT_EQ(run_worker(), 0);
  std::vector<std::string> shown;
  for (const auto& line : fake::world().log) {
    if (line.rfind("control 1002 text ", 0) == 0) shown.push_back(line.substr(18));
  }
  // The first, the one 120 ms later, and the last.
  EXPECT_EQ(shown, (std::vector<std::string>{"0/12 bytes", "8/12 bytes", "12/12 bytes"}));
  EXPECT_TRUE(logged("control 1001 pos 8"));
  EXPECT_TRUE(logged("control 1001 pos 12"));
}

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

TEST(DownloadWorker, ReportsFailuresAndInstallsNothing) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.note);
    fake::HttpAnswer& answer = serve_patch({"MZ first chunk ", "second chunk"});
    c.setup(answer);
    EXPECT_EQ(run_worker(), -1);
    ASSERT_EQ(fake::world().message_boxes.size(), 1u);
    const auto& box = fake::world().message_boxes[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, c.text == kR1 ? "Authomatic Update" : "Launcher");
    EXPECT_EQ(box.type, c.type);
    EXPECT_EQ(box.owner != nullptr, !c.from_install);
    EXPECT_EQ(logged("end dialog 1"), !c.from_install);
    EXPECT_TRUE(fake::world().processes.empty());
    EXPECT_EQ(fake::world().files.count("update.tmp"), c.temp_file_remains ? 1u : 0u);
    EXPECT_EQ(logged("create update.tmp"), c.temp_file_created);
    EXPECT_EQ(fake::world().files.count("patch_1.0.6.exe"), c.patch_remains ? 1u : 0u);
    EXPECT_EQ(fake::world().open_handles, 0);
  }
}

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
  EXPECT_EQ(fake::world().files.count("launcher.lck"), 0u);  // nobody will wait on it
  EXPECT_EQ(fake::world().open_handles, 0);
}

TEST(DownloadWorker, CancelDeletesTheDownloadWithoutAWord) {
  struct Case {
    const char* note;
    int window_checks;  // how long the dialog lives, in checks
    int fail_read_at;
    bool reported;
  } const cases[] = {
      {"cancel before the first chunk", 0, -1, false},
      {"cancel between chunks", 1, -1, false},
      {"cancel after the last chunk", 3, -1, false},
      {"cancel during the final read", 4, -1, false},
      {"a read that fails after the cancel still reports", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve_patch({"one ", "two ", "three"}).fail_read_at = c.fail_read_at;
    fake::world().window_checks_left = c.window_checks;
    EXPECT_EQ(run_worker(), -1);
    // Nothing of a cancelled download stays, even when its last read failed.
    EXPECT_EQ(fake::world().files.count("update.tmp"), 0u);
    EXPECT_EQ(fake::world().files.count("patch_1.0.6.exe"), 0u);
    EXPECT_EQ(fake::world().message_boxes.size(), c.reported ? 1u : 0u);
    EXPECT_TRUE(fake::world().processes.empty());
    EXPECT_EQ(fake::world().open_handles, 0);
    if (c.reported) {
      EXPECT_EQ(fake::world().message_boxes[0].owner, nullptr);
    }
  }
}

TEST(PatchScript, Formats176BytesOnDiskForVersion106) {
  char script[kPatchScriptSize];
  ASSERT_TRUE(format_patch_script("patch_1.0.6.exe", script, sizeof script));
  std::string text(script);
  EXPECT_EQ(text.size(), 166u);  // 10 CR LF become CR CR LF on disk: 176
  EXPECT_EQ(text.substr(text.size() - 6), "del %0");
  EXPECT_FALSE(format_patch_script("patch_1.0.6.exe", script, 166));
}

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

TEST(DownloadWorker, LengthsPast2GiBShowWholeNumbersAndAMovingBar) {
  fake::HttpAnswer& answer = serve_patch({"MZ", "rest"});
  answer.length = 3000000000u;
  answer.length_set = true;
  EXPECT_EQ(run_worker(), -1);  // cut short: nothing installed
  EXPECT_TRUE(logged("control 1002 text 0/3000000000 bytes"));
  EXPECT_TRUE(logged("control 1001 range 0..1500000000"));
  EXPECT_TRUE(logged("control 1001 pos 1"));  // 2 bytes, halved like the range
}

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

TEST(DownloadWorker, TheDownloadHasNoTimeOut) {
  serve_patch({"MZ"});
  run_worker();
  EXPECT_EQ(fake::world().internet_timeout, 0u);
}

}  // namespace

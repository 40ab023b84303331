// The version files of tests/data/version_files.tsv, read by the launcher:
// the modder's scripts read the same table with their own reader, so the
// two cannot drift.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_table.h"
#include "fixture.h"
#include "launch/update_offer.h"
#include "update/version_check.h"

namespace {

using data_table::from_hex;
using data_table::Row;
using data_table::split;
using data_table::text;

// Each row of the table is checked twice: its hex bytes are scanned directly and every field is
// compared with the row's columns, then the same bytes are served to the full update check and the
// kind of offer shown is compared. kColumns names the columns that data_table::read looks up.
// offer_made calls fixture::install_folder before setting up each row's fake world.
const char kTable[] = LAUNCHER_TEST_DATA "/version_files.tsv";
const char kAddress[] = "http://update.test/launcher/version.html";
const std::vector<std::string> kColumns = {"note",    "bytes",   "installed", "signed",
                                           "version", "mode",    "address",   "checksum",
                                           "mirrors", "files",   "offer"};

// Maps the scanned checksum word to the table's spelling. Any other value, including the 'Z' fill
// left when the scanner writes nothing, reads as "none".
const char* checksum_name(ChecksumWord word) {
  switch (word) {
    case kChecksum: return "good";
    case kBrokenChecksum: return "broken";
    default: return "none";
  }
}

// The offer the whole check makes to a player, the version file served as
// it is (and signed, with a key): the message's kind, or "none".
std::string offer_made(const Row& row, const std::string& body) {
  fixture::install_folder();
  fake::world().settings["Version"] = text(row["installed"]);
  fake::world().http[kAddress].chunks = {body};
  fake::world().http[std::string(kAddress) + ".sig"].chunks = {fake::sign(body)};
  // A single Cancel answer is queued for the message box that the check may show.
  fake::world().message_box_answers = {kIdCancel};
  const UpdateKey key = {fake::kTestKeyBlob, sizeof fake::kTestKeyBlob};
  const UpdateKey no_key = {nullptr, 0};
  // A signature is served for every row. Rows not marked "yes" pass an empty key instead of the
  // test key.
  check_for_update(kAddress, row["signed"] == "yes" ? key : no_key, true);
  // When no message box is shown, no offer was made.
  if (fake::world().message_boxes.empty()) return "none";
  const std::string& shown = fake::world().message_boxes[0].text;
  if (shown.find("the launcher will now download it") != std::string::npos) return "download";
  if (shown.find("a browser window will be opened") != std::string::npos) return "page";
  // Unrecognised text is returned whole, so a failing row prints what was actually shown.
  return "message: " + shown;
}

TEST(VersionFileTable, TheLauncherReadsEachCaseAsTheTableSays) {
  std::vector<Row> rows = data_table::read(kTable, kColumns);
  EXPECT_GT(rows.size(), 40u) << "the table is read whole";
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("version_files.tsv:") + std::to_string(row.line) + " " + row["note"]);
    std::string body = from_hex(row["bytes"]);
    UpdateInfo info;
    // The 'Z' fill makes any field the scanner leaves unwritten compare as junk, not as an empty
    // string or zero.
    memset(&info, 'Z', sizeof info);
    char mode[kModeSize];
    memset(mode, 'Z', sizeof mode);
    scan_version_file(body.c_str(), &info, mode);
    EXPECT_EQ(info.remote_version, text(row["version"]));
    EXPECT_EQ(mode, text(row["mode"]));
    EXPECT_EQ(info.update_address, text(row["address"]));
    EXPECT_STREQ(checksum_name(info.checksum_word), row["checksum"].c_str());
    std::vector<std::string> mirrors;
    // Also bounded by kMaxMirrors, so an oversized or unset count never reads past the array.
    for (unsigned i = 0; i < info.mirror_count && i < kMaxMirrors; ++i) {
      mirrors.push_back(info.mirrors[i]);
    }
    std::vector<std::string> expected;
    // An empty cell means no mirrors, so split is not called on it.
    if (!row["mirrors"].empty()) {
      for (const std::string& mirror : split(row["mirrors"], ' ')) expected.push_back(text(mirror));
    }
    EXPECT_EQ(mirrors, expected);
    EXPECT_EQ(info.files_address, text(row["files"]));
    EXPECT_EQ(offer_made(row, body), row["offer"]);
  }
}

}  // namespace

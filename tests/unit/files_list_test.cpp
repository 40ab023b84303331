// The lists of tests/data/files_lists.tsv, read by the launcher's reader
// with the names its tables know: the modder's scripts read the same table
// with their own reader, so the two cannot drift.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_table.h"
#include "swap/activation_plan.h"
#include "update/files_list.h"

namespace {

const char kTable[] = LAUNCHER_TEST_DATA "/files_lists.tsv";
// Read by name: data_table::read is given these columns, and each row is indexed by them, as
// row["note"].
const std::vector<std::string> kColumns = {"note", "bytes", "taken", "version", "names"};

TEST(FilesListTable, TheLauncherTakesEachListAsTheTableSays) {
  std::vector<data_table::Row> rows = data_table::read(kTable, kColumns);
  // More than 50 rows guards against a table read short.
  EXPECT_GT(rows.size(), 50u) << "the table is read whole";
  static FilesList list;
  for (const data_table::Row& row : rows) {
    SCOPED_TRACE(std::string("files_lists.tsv:") + std::to_string(row.line) + " " + row["note"]);
    std::string body = data_table::from_hex(row["bytes"]);
    // Filling with 'Z' shows any field the reader leaves unwritten, since neither names nor
    // version would then match the row.
    memset(&list, 'Z', sizeof list);
    bool taken = parse_files_list(body.data(), static_cast<unsigned>(body.size()),
                                  is_mod_file_name, &list);
    EXPECT_EQ(taken, row["taken"] == "yes");
    std::vector<std::string> names;
    // The kMaxListedFiles bound keeps a count the reader left as junk from reading past the array.
    for (unsigned i = 0; i < list.count && i < kMaxListedFiles; ++i) names.push_back(list.files[i].name);
    std::vector<std::string> expected;
    // An empty names cell means no names, rather than one empty name.
    if (!row["names"].empty()) {
      for (const std::string& name : data_table::split(row["names"], '|')) {
        expected.push_back(data_table::text(name));
      }
    }
    // A refused list is left empty, never half read.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list.version, data_table::text(row["version"]));
  }
}

// The digest's hex begins 09af and ends f00d, so bytes 0, 1, 30 and 31 show the digit order; the
// 17-digit size checks a 64-bit read.
TEST(FilesList, ReadsEachFilesDigestAndSize) {
  std::string digest(64, '0');
  digest.replace(0, 4, "09af");
  digest.replace(60, 4, "f00d");
  std::string body = "version\t1.0.6\r\n" + digest + "\t18446744073709551\tQueltArt.Quelt\r\n";
  FilesList list;
  ASSERT_TRUE(parse_files_list(body.data(), static_cast<unsigned>(body.size()), is_mod_file_name,
                               &list));
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.files[0].size, 18446744073709551ull);
  EXPECT_EQ(list.files[0].sha256[0], 0x09);
  EXPECT_EQ(list.files[0].sha256[1], 0xaf);
  EXPECT_EQ(list.files[0].sha256[30], 0xf0);
  EXPECT_EQ(list.files[0].sha256[31], 0x0d);
}

// Takes every name, so only the reader's own path rules can refuse one.
bool any_name(const char*) { return true; }

// Each body is a one-file list read with any_name, so the result rests on the name's shape alone:
// the cases refuse a part of only dots and blanks, an empty part, a leading backslash, a colon, a
// forward slash and an outer blank.
TEST(FilesList, ANameThatLeavesTheFolderIsRefusedWhateverTheTablesSay) {
  static const struct {
    const char* name;
    bool taken;
  } kCases[] = {
      {"QueltArt.Quelt", true},
      {"Art\\Textures\\AHOUSE", true},
      {"a. b\\c", true},               // dots and blanks inside a part
      {"..\\QueltArt.Quelt", false},   // up one folder
      {". .\\QueltArt.Quelt", false},  // Windows reads ". ." as "."
      {"Art\\...\\x", false},
      {"\\QueltArt.Quelt", false},     // the drive's root
      {"Art\\\\x", false},             // an empty part
      {"Art\\", false},
      {"C:QueltArt.Quelt", false},     // a drive
      {"QueltArt.Quelt:x", false},     // a stream
      {"Art/x", false},
      {" QueltArt.Quelt", false},
      {"QueltArt.Quelt ", false},
  };
  for (const auto& c : kCases) {
    std::string body = "version\t1\r\n" + std::string(64, 'a') + "\t1\t" + c.name + "\r\n";
    FilesList list;
    EXPECT_EQ(parse_files_list(body.data(), static_cast<unsigned>(body.size()), any_name, &list),
              c.taken)
        << c.name;
  }
}

// Quelt, a language or part name and .quelt in any letter case, or a path under Art\Textures, are
// taken; a language of 500 letters is taken, one of 501 refused, and the host's names never.
TEST(ModFileName, OnlyTheModificationsOwnFiles) {
  const std::string language500(500, 'L');
  static const struct {
    std::string name;
    bool mod;
  } kCases[] = {
      {"QueltArt.Quelt", true},
      {"queltwindow.QUELT", true},
      {"QueltExpack02_Art.Quelt", true},
      {"Art\\Textures\\SMGERMANFLAG", true},
      {"art\\textures\\rhouse", true},
      {"QueltEnglish.quelt", true},
      {"QueltBrazilian Portuguese.quelt", true},
      {"Quelt" + language500 + ".quelt", true},
      {"Quelt" + language500 + "L.quelt", false},
      {"Quelt.quelt", false},                // no language
      {"Quelt..\\x.quelt", false},
      {"Quelt\\x.quelt", false},
      {"QueltEn?.quelt", false},
      {"Quelt\x01.quelt", false},
      {"Quelt\xE9.quelt", false},
      {"QueltArt.big", false},               // an active name
      {"Art\\Textures\\AHOUSE.dds", false},
      {"Window.big", false},                 // the host's
      {"English.big", false},
      {"generals.exe", false},
      {"gamelauncher.exe", false},
      {"launcher.ini", false},
      {"launcher.journal", false},
      {"Data\\scripts", false},
      {"..\\QueltArt.Quelt", false},
      {"C:\\QueltArt.Quelt", false},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(is_mod_file_name(c.name.c_str()), c.mod) << c.name;
}

}  // namespace

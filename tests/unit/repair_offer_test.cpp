// Which of the list's files a start checks, and when the list applies at
// all: the run's own plan decides, never the list alone.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install_folder.h"
#include "launch/repair_offer.h"
#include "launch/run_plan.h"

namespace {

const char* const kListed[] = {"QueltArt.Quelt", "queltmaps.QUELT", "QueltExpack01.quelt",
                               "QueltEnglish.quelt", "QueltGerman.quelt",
                               "Art\\Textures\\AHOUSE", "Art\\Textures\\SMGERMANFLAG"};
// The entry count comes from the array itself, so adding a name to kListed needs no other change
// here.
const unsigned kListedCount = sizeof kListed / sizeof kListed[0];

// Rebuilds the same static list on every call, zeroed first, so a reference from an earlier call
// sees the list reset; its version "1.0.5" is what the applies test installs, and each entry gets
// size 1.
FilesList& listed() {
  static FilesList list;
  memset(&list, 0, sizeof list);
  strcpy(list.version, "1.0.5");
  for (unsigned i = 0; i < kListedCount; ++i) {
    strcpy(list.files[i].name, kListed[i]);
    list.files[i].size = 1;
  }
  list.count = kListedCount;
  return list;
}

// The counted names, in the list's order.
std::vector<std::string> counted(const char* command_line, const char* journal = nullptr,
                                 const char* house_colors = nullptr) {
  // Each call starts from a freshly installed folder, so the journal and HouseColors setting of
  // one case do not carry into the next.
  fixture::install_folder(command_line);
  if (journal) fake::world().files["launcher.journal"] = journal;
  if (house_colors) fake::world().settings["HouseColors"] = house_colors;
  // Plan and check are static, shared by every call to counted.
  static RenamePlan plan;
  plan_run(g_launch_request, &plan);
  static FileCheck check;
  FilesList& list = listed();
  begin_file_check(&check, list, plan, false);
  std::vector<std::string> names;
  // counts is read by the same index as list.files, which is why the returned names keep the
  // list's order.
  for (unsigned i = 0; i < list.count; ++i) {
    if (check.counts[i]) names.push_back(list.files[i].name);
  }
  return names;
}

TEST(FileCheck, CountsOnlyThisRunsFiles) {
  struct Case {
    const char* note;
    const char* command_line;
    const char* journal;
    const char* house_colors;
    std::vector<std::string> names;
  };
  // Every row lists the expected names in list order. A plain start counts neither the pack nor
  // the German file nor the textures; a journal line "A > B" drops a listed name found on either
  // side of it from the count, since the journal, not a repair, decides what goes there.
  const Case cases[] = {
      {"a plain start: the archives, the language, any letter case", "g", nullptr, nullptr,
       {"QueltArt.Quelt", "queltmaps.QUELT", "QueltEnglish.quelt"}},
      {"a pack on the command line", "g -ExPack01", nullptr, nullptr,
       {"QueltArt.Quelt", "queltmaps.QUELT", "QueltExpack01.quelt", "QueltEnglish.quelt"}},
      {"the house textures the settings ask for", "g", nullptr, "No",
       {"QueltArt.Quelt", "queltmaps.QUELT", "QueltEnglish.quelt", "Art\\Textures\\AHOUSE"}},
      {"a file a cut-off run left active is the journal's", "g",
       "QueltArt.Quelt > QueltArt.big\r\n", nullptr,
       {"queltmaps.QUELT", "QueltEnglish.quelt"}},
      // Its file waits under the other name; a repair would take the name
      // the journal puts it back to.
      {"a file an earlier run moved to a name of its own is the journal's", "g",
       "QueltMaps.Quelt > mine.on\r\n", nullptr, {"QueltArt.Quelt", "QueltEnglish.quelt"}},
      // What is there is another file, which the journal puts back where it
      // came from: no damaged archive to replace.
      {"a name an earlier run moved another file onto is the journal's", "g",
       "mine.off > QueltArt.Quelt\r\n", nullptr, {"queltmaps.QUELT", "QueltEnglish.quelt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(counted(c.command_line, c.journal, c.house_colors), c.names);
  }
}

TEST(FileCheck, TheListAppliesOnlyToTheInstalledVersion) {
  struct Case {
    const char* note;
    FetchOutcome outcome;
    ListFetch list_fetched;
    const char* installed;  // nullptr: no Version line
    const char* verify;     // VerifyFiles; nullptr: none
    bool applies;
  };
  // Only the first row applies: the answer and the list were both fetched, the installed Version
  // equals the list's "1.0.5", and VerifyFiles is not "no"; changing any one of these turns it
  // off.
  const Case cases[] = {
      {"signed, whole, the installed version", kFetched, kListFetched, "1.0.5", nullptr, true},
      {"a list of another version", kFetched, kListFetched, "1.0.4", nullptr, false},
      {"no installed version", kFetched, kListFetched, nullptr, nullptr, false},
      {"turned off", kFetched, kListFetched, "1.0.5", "no", false},
      {"a list that was refused", kFetched, kListWrongSignature, "1.0.5", nullptr, false},
      {"no version file", kNoAnswer, kListFetched, "1.0.5", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The reset clears the settings, so a row without Version or VerifyFiles really has none.
    fake::reset();
    if (c.installed) fake::world().settings["Version"] = c.installed;
    if (c.verify) fake::world().settings["VerifyFiles"] = c.verify;
    static UpdateCheck check;
    memset(&check, 0, sizeof check);
    check.outcome = c.outcome;
    check.list_fetched = c.list_fetched;
    check.list = listed();
    EXPECT_EQ(list_applies(check), c.applies);
  }
}

TEST(FileCheck, TheQuestionSaysHowManyAndHowMuch) {
  char text[512];
  // The size is 64 MiB plus one byte, and it reads as 64.1 MB: a single byte over the 64 shows as
  // the next tenth.
  format_repair_question(2, (64ull << 20) + 1, text, sizeof text);
  EXPECT_STREQ(text,
               "2 files of Karvend 2 are missing or damaged (64.1 MB to download). Repair them "
               "now? A file that is replaced is kept as <name>.damaged.");
}

}  // namespace

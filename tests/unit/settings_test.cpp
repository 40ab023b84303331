/*
 * Tests the text helpers and the launcher.ini reader: letter-case comparison, megabyte formatting,
 * the two on/off switches and how values are cut and trimmed. Each settings case calls
 * fake::reset() first and then sets ini_present and the fake's settings map, so no key or missing
 * file carries over from an earlier case. The fake records each key's buffer size in
 * setting_sizes, which lets tests check the buffer every read uses.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "request/settings.h"
#include "request/text.h"
#include "platform/test_double/platform_double.h"

namespace {

// '[' and '{' differ only by 0x20, as do '@' and '`', so a fold that just flips that bit for any
// byte would wrongly merge them; only A-Z and a-z may be folded.
TEST(IgnoringCase, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } const cases[] = {
      {"Yes", "yes", true},   {"YES", "Yes", true},     {"nO", "No", true},
      {"Yes", "Yes ", false}, {"Ye", "Yes", false},     {"", "", true},
      {"\xC4", "\xE4", false},  // Latin-1 A and a umlaut are not folded
      {"[", "{", false},        // neighbours of the letters stay apart
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(equals_ignoring_case(c.a, c.b), c.equal);
  }
}

// The repair's question and the self-check say how much a repair downloads.
TEST(Megabytes, RoundUpToATenthAndNeverOverflow) {
  // A megabyte is 1048576 bytes, so a tenth is 104857.6: 104857 stays at 0.1, while 104858 is just
  // over and rounds up to 0.2. ~0ull is one byte short of 2^44 megabytes and must round up to
  // 17592186044416.0 without wrapping.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.0"},
      {1, "0.1"},
      {104857, "0.1"},
      {104858, "0.2"},
      {1048576, "1.0"},
      {64ull << 20, "64.0"},
      {(64ull << 20) + 1, "64.1"},
      {~0ull, "17592186044416.0"},
  };
  for (const auto& c : cases) {
    char text[32];
    format_megabytes(c.bytes, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
}

TEST(Settings, UpdateCheckIsOffOnlyForYes) {
  struct Case {
    const char* note;
    bool ini_present;
    const char* value;  // nullptr: key missing
    bool enabled;
  } const cases[] = {
      {"no launcher.ini", false, nullptr, true},
      {"key missing", true, nullptr, true},
      {"Yes", true, "Yes", false},
      {"YES", true, "YES", false},
      {"yes", true, "yes", false},
      {"No", true, "No", true},
      {"1 is not yes", true, "1", true},
      {"Yes with more", true, "Yes please", true},
      {"23 characters fit the 24-byte buffer", true, "yesxxxxxxxxxxxxxxxxxxxx", true},
  };
  // The last case needs the whole value: "yes" plus 20 letters is 23 characters, which with its
  // terminator fills the 24-byte buffer exactly, so it is not cut to "yes".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fake::reset();
    fake::world().ini_present = c.ini_present;
    if (c.value) fake::world().settings["DisableInetUpdate"] = c.value;
    EXPECT_EQ(update_enabled(), c.enabled);
  }
}

// Only an explicit No turns the check of the files off: a player who never
// wrote the key gets the repair.
TEST(Settings, FileCheckIsOffOnlyForNo) {
  struct Case {
    const char* value;  // nullptr: key missing
    bool enabled;
  } const cases[] = {
      {nullptr, true}, {"No", false}, {"NO", false}, {"no", false},
      {"Yes", true},   {"0", true},   {"No thanks", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    fake::reset();
    if (c.value) fake::world().settings["VerifyFiles"] = c.value;
    EXPECT_EQ(verify_files_enabled(), c.enabled);
  }
}

// Each read passes its own size: 24 for DisableInetUpdate inside update_enabled, 30 as given to
// setting_is, and sizeof version for Version.
TEST(Settings, EachIsReadIntoItsOwnBuffer) {
  fake::reset();
  fake::world().settings["Version"] = "1.0.5";
  update_enabled();
  setting_is("Swastika", "No", 30, "Yes");
  char version[32];
  read_setting("Version", "", version, sizeof version);
  EXPECT_EQ(fake::world().setting_sizes,
            (std::map<std::string, unsigned>{{"DisableInetUpdate", 24}, {"Swastika", 30},
                                             {"Version", 32}}));
}

TEST(Settings, ValuesAreCutAtTheirBufferBoundary) {
  struct Case {
    size_t length;
    size_t kept;
  } const cases[] = {{30, 30}, {31, 31}, {32, 31}, {40, 31}};
  // A 32-byte buffer keeps at most 31 characters plus the terminator, so 32 and 40 sevens both
  // come back as 31.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    fake::reset();
    fake::world().settings["Version"] = std::string(c.length, '7');
    char version[32];
    read_setting("Version", "", version, sizeof version);
    EXPECT_EQ(std::string(version), std::string(c.kept, '7'));
  }
  // "yes" and 20 more: 23 characters fit the 24-byte buffer whole, so the
  // value is not "yes"; a 4-byte buffer would cut it to "yes".
  fake::reset();
  fake::world().settings["DisableInetUpdate"] = "yes" + std::string(20, 'x');
  EXPECT_TRUE(update_enabled());
}

TEST(Settings, KeysIgnoreCaseAndValuesLoseTheirBlanks) {
  fake::reset();
  // The key is found despite its letter case, and the spaces and tab around Yes are dropped before
  // the comparison.
  fake::world().settings["disableinetupdate"] = "  Yes\t";
  EXPECT_FALSE(update_enabled());
}

TEST(Settings, AnOverLongValueIsCutToItsBuffer) {
  fake::reset();
  fake::world().settings["Version"] = std::string(40, '7');
  char version[32];
  read_setting("Version", "", version, sizeof version);
  EXPECT_EQ(std::string(version), std::string(31, '7'));
}

TEST(Settings, MissingFileGivesTheDefault) {
  fake::reset();
  // With no launcher.ini the default is copied into the buffer.
  fake::world().ini_present = false;
  char value[30];
  read_setting("HouseColors", "Yes", value, sizeof value);
  EXPECT_STREQ(value, "Yes");
}

}  // namespace

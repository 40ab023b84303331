// The folder checked against the list of the modification's files, and
// launcher.verified, the record that spares a start from hashing what did
// not change.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_double/platform_double.h"
#include "update/folder_check.h"
#include "update/verified_record.h"

namespace {

// Parallel arrays: the i-th name holds the i-th content, and kFiles counts both.
const char* const kNames[] = {"QueltArt.Quelt", "QueltINI.Quelt", "Art\\Textures\\AHOUSE"};
const char* const kContents[] = {"art archive", "ini", "a texture's bytes"};
const unsigned kFiles = 3;

// The folder as the list says it should be, and the list.
void good_folder(FilesList* list) {
  fake::reset();
  // The double marks a folder by the content "<folder>"; the texture's folders must exist as such.
  fake::world().files["Art"] = "<folder>";
  fake::world().files["Art\\Textures"] = "<folder>";
  strcpy(list->version, "1.0.6");
  list->count = kFiles;
  for (unsigned i = 0; i < kFiles; ++i) {
    fake::world().files[kNames[i]] = kContents[i];
    ListedFile& file = list->files[i];
    std::string hex = fake::digest_hex(kContents[i]);
    for (int k = 0; k < 32; ++k) {
      file.sha256[k] = static_cast<unsigned char>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
    }
    // The size is the content's length, so each listed file is good until a case changes it.
    file.size = strlen(kContents[i]);
    strcpy(file.name, kNames[i]);
  }
}

const bool kAll[kFiles] = {true, true, true};

// Filling with 0xEE makes any field check_folder leaves unset show up; clearing hashed lets each
// call's hashing be seen alone. No progress callback is given.
FolderCheck check(const FilesList& list, const bool* counts = kAll, bool hash_all = false) {
  FolderCheck result;
  memset(&result, 0xEE, sizeof result);
  fake::world().hashed.clear();
  check_folder(list, counts, hash_all, nullptr, nullptr, &result);
  return result;
}

// A file missing, of another size or damaged counts toward damaged and adds its listed size to
// download_bytes; good and not-counted files add nothing. A missing file or one of another size is
// never hashed.
TEST(CheckFolder, EachFilesStateAndWhatARepairDownloads) {
  struct Case {
    const char* note;
    void (*change)(fake::World&);
    bool counts[kFiles];
    ListedFileState states[kFiles];
    std::vector<std::string> hashed;
  } const cases[] = {
      {"as listed: each hashed once, with nothing recorded", nullptr, {true, true, true},
       {kListedGood, kListedGood, kListedGood}, {kNames[0], kNames[1], kNames[2]}},
      {"missing: not hashed", [](fake::World& w) { w.files.erase(kNames[1]); }, {true, true, true},
       {kListedGood, kListedMissing, kListedGood}, {kNames[0], kNames[2]}},
      {"a folder where a file belongs is missing", [](fake::World& w) { w.files[kNames[1]] = "<folder>"; },
       {true, true, true}, {kListedGood, kListedMissing, kListedGood}, {kNames[0], kNames[2]}},
      {"another size: not hashed", [](fake::World& w) { w.files[kNames[0]] += "x"; },
       {true, true, true}, {kListedWrongSize, kListedGood, kListedGood}, {kNames[1], kNames[2]}},
      {"the same size, other bytes", [](fake::World& w) { w.files[kNames[2]][0] = 'A'; },
       {true, true, true}, {kListedGood, kListedGood, kListedDamaged},
       {kNames[0], kNames[1], kNames[2]}},
      {"names in another letter case", [](fake::World& w) {
         std::string bytes = w.files[kNames[0]];
         w.files.erase(kNames[0]);
         // Letter case does not matter: the upper-case file is found and hashed under its listed
         // name.
         w.files["QUELTART.QUELT"] = bytes;
       },
       {true, true, true}, {kListedGood, kListedGood, kListedGood},
       {kNames[0], kNames[1], kNames[2]}},
      {"not counted: neither looked at nor hashed", [](fake::World& w) { w.files.erase(kNames[0]); },
       {false, true, false}, {kListedNotCounted, kListedGood, kListedNotCounted}, {kNames[1]}},
      {"held open by another without sharing: cannot be read, damaged",
       [](fake::World& w) { w.open_files.insert(kNames[1]); }, {true, true, true},
       {kListedGood, kListedDamaged, kListedGood}, {kNames[0], kNames[2]}},
      {"held open by another that lets others read: read",
       [](fake::World& w) { w.held_open.push_back(kNames[1]); }, {true, true, true},
       {kListedGood, kListedGood, kListedGood}, {kNames[0], kNames[1], kNames[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    static FilesList list;
    good_folder(&list);
    if (c.change) c.change(fake::world());
    FolderCheck result = check(list, c.counts);
    unsigned damaged = 0;
    uint64_t bytes = 0;
    for (unsigned i = 0; i < kFiles; ++i) {
      EXPECT_EQ(result.state[i], c.states[i]) << kNames[i];
      if (c.states[i] != kListedGood && c.states[i] != kListedNotCounted) {
        ++damaged;
        bytes += list.files[i].size;
      }
    }
    EXPECT_EQ(result.damaged, damaged);
    EXPECT_EQ(result.download_bytes, bytes);
    EXPECT_EQ(fake::world().hashed, c.hashed);
    EXPECT_EQ(result.hashed, c.hashed.size());
  }
}

TEST(CheckFolder, WhatARepairDownloadsNeverWrapsPast64Bits) {
  static FilesList list;
  good_folder(&list);
  // Two missing files of 2^63 bytes each: added up they would read as
  // nothing to download, and pass any free-space check.
  for (unsigned i = 0; i < 2; ++i) {
    fake::world().files.erase(kNames[i]);
    // 2^63; two of them add to 2^64, which wraps to zero, so the sum stops at UINT64_MAX instead.
    list.files[i].size = 9223372036854775808ull;
  }
  FolderCheck result = check(list);
  EXPECT_EQ(result.damaged, 2u);
  EXPECT_EQ(result.download_bytes, UINT64_MAX);
}

// The first check hashes all three and records them; the second only reads launcher.verified and
// writes nothing.
TEST(CheckFolder, AStartWithNothingChangedHashesNothing) {
  static FilesList list;
  good_folder(&list);
  EXPECT_EQ(check(list).hashed, kFiles);
  // Log lines from here on belong to the second check alone.
  size_t log_before = fake::world().log.size();
  FolderCheck again = check(list);
  EXPECT_EQ(again.hashed, 0u);
  EXPECT_EQ(again.damaged, 0u);
  for (unsigned i = 0; i < kFiles; ++i) EXPECT_EQ(again.state[i], kListedGood);
  // Nothing hashed, nothing written.
  std::vector<std::string> since(fake::world().log.begin() + log_before, fake::world().log.end());
  EXPECT_EQ(since, std::vector<std::string>({"read file launcher.verified"}));
}

// After a first check records all three, each change leaves the record unable to vouch for some
// files, and only those are hashed again; -repair hashes every file.
TEST(CheckFolder, HashesAgainWhatTheRecordCannotVouchFor) {
  struct Case {
    const char* note;
    void (*change)(fake::World&, FilesList*);
    bool hash_all;
    std::vector<std::string> hashed;
  } const cases[] = {
      {"a file written since", [](fake::World&, FilesList*) { fake::touch(kNames[1]); }, false,
       {kNames[1]}},
      {"a file replaced by another", [](fake::World&, FilesList*) {
         fake::put_new_file(kNames[2], kContents[2]);
       }, false, {kNames[2]}},
      {"the list's hash changed", [](fake::World&, FilesList* list) { list->files[0].sha256[5] ^= 1; },
       false, {kNames[0]}},
      {"-repair: every file, whatever the record says", nullptr, true,
       {kNames[0], kNames[1], kNames[2]}},
      {"the record damaged: junk lines are skipped", [](fake::World& w, FilesList*) {
         std::string& text = w.files[kVerifiedRecordFile];
         // second is the index of the second line end; the line it ends holds kNames[0]'s entry,
         // as the case's expected hashing shows.
         size_t second = text.find('\n', text.find('\n') + 1);
         text.insert(second + 1, "junk\r\n\xff\xfe\r\n");
         // With CRLF endings, second - 3 falls in the name at the line's end, which then matches
         // no listed file.
         text[second - 3] ^= 1;  // a name no longer in the list
       }, false, {kNames[0]}},
      {"no record", [](fake::World& w, FilesList*) { w.files.erase(kVerifiedRecordFile); }, false,
       {kNames[0], kNames[1], kNames[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    static FilesList list;
    good_folder(&list);
    check(list);
    if (c.change) c.change(fake::world(), &list);
    FolderCheck result = check(list, kAll, c.hash_all);
    EXPECT_EQ(fake::world().hashed, c.hashed);
    // What was hashed is recorded: the next start hashes nothing.
    if (result.damaged == 0) {
      EXPECT_EQ(check(list).hashed, 0u);
    }
  }
}

TEST(CheckFolder, ADamagedFileIsNeverRecordedAsGood) {
  static FilesList list;
  good_folder(&list);
  // Same size, other first byte: damaged at the first check, and hashed again at the second since
  // the record does not vouch for it.
  fake::world().files[kNames[1]][0] = 'X';
  EXPECT_EQ(check(list).state[1], kListedDamaged);
  FolderCheck again = check(list);
  EXPECT_EQ(again.state[1], kListedDamaged);
  EXPECT_EQ(fake::world().hashed, std::vector<std::string>({kNames[1]}));
}

// The second check counts only two files and rewrites the record; had it dropped the texture's
// entry, the third check would hash the texture again and return 1.
TEST(CheckFolder, KeepsWhatTheRecordSaysOfFilesThisRunDoesNotCount) {
  static FilesList list;
  good_folder(&list);
  check(list);
  // A run without the texture, which hashes another file and so rewrites
  // the record.
  fake::touch(kNames[0]);
  const bool no_texture[kFiles] = {true, true, false};
  EXPECT_EQ(check(list, no_texture).hashed, 1u);
  EXPECT_EQ(check(list).hashed, 0u);
}

// Only the two touched files are hashed, so the total is their listed sizes; done rises strictly
// and ends at that total.
TEST(CheckFolder, ProgressCountsTheBytesOfTheFilesItHashes) {
  static FilesList list;
  good_folder(&list);
  check(list);
  fake::touch(kNames[0]);
  fake::touch(kNames[2]);
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  FolderCheck result;
  check_folder(list, kAll, false,
               [](void* context, uint64_t done, uint64_t total) {
                 static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(context)->push_back(
                     {done, total});
               },
               &seen, &result);
  const uint64_t total = list.files[0].size + list.files[2].size;
  ASSERT_FALSE(seen.empty());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].second, total);
    if (i > 0) {
      EXPECT_GT(seen[i].first, seen[i - 1].first);
    }
  }
  EXPECT_EQ(seen.back().first, total);
}

// Writes a two-entry record, then parses variants of it: good lines count, lines with anything out
// of form are skipped, and at most kMaxListedFiles are taken.
TEST(VerifiedRecord, ReadsEveryGoodLineAndSkipsTheRest) {
  VerifiedRecord record;
  record.count = 2;
  for (unsigned i = 0; i < 2; ++i) {
    memset(record.files[i].sha256, 0xA0 + i, 32);
    // The largest 64-bit size, to see it survive a write and a read.
    record.files[i].size = i == 0 ? 18446744073709551615ull : 1;
    record.files[i].last_write = 133000000000000000ull + i;
    strcpy(record.files[i].name, i == 0 ? "QueltBrazilian Portuguese.quelt" : "Art\\Textures\\GHOUSE");
  }
  static char text[kVerifiedRecordMaxBytes];
  unsigned length = format_verified_record(record, text, sizeof text);
  ASSERT_GT(length, 0u);
  const std::string written(text, length);
  // Everything after the first line, which holds both entries: prefixed with junk it still parses
  // to 2, and 100 copies of it reach the cap.
  const std::string good_line = written.substr(written.find('\n') + 1);
  static VerifiedRecord read;
  struct Case {
    const char* note;
    std::string text;
    unsigned count;
  } const cases[] = {
      {"as written", written, 2},
      {"lines ending LF only", "# x\n" + std::string(64, 'a') + "\t1\t2\tQueltArt.Quelt\n", 1},
      {"junk, empty and binary lines", "junk\r\n\r\n\x01\x02\xff\r\n" + good_line, 2},
      {"a last line without its line end may be cut", written.substr(0, written.size() - 2), 1},
      {"upper-case hex", std::string(64, 'A') + "\t1\t2\tQueltArt.Quelt\n", 0},
      {"63 hex digits", std::string(63, 'a') + "\t1\t2\tQueltArt.Quelt\n", 0},
      {"a size past 64 bits", std::string(64, 'a') + "\t18446744073709551616\t2\tx\n", 0},
      {"a time that is no number", std::string(64, 'a') + "\t1\t-2\tx\n", 0},
      {"no name", std::string(64, 'a') + "\t1\t2\t\n", 0},
      {"a name of 512 characters", std::string(64, 'a') + "\t1\t2\t" + std::string(512, 'n') + "\n", 0},
      {"a NUL in the name", std::string(64, 'a') + "\t1\t2\tx" + std::string(1, '\0') + "y\n", 0},
      {"more lines than a list has files", [&] {
         std::string many;
         for (int i = 0; i < 100; ++i) many += good_line;
         return many;
       }(), kMaxListedFiles},
  };
  // Traced: dropping the final two bytes leaves the last entry without its line end, and it is not
  // taken, so 1; digests must be 64 lower-case hex digits, sizes must fit 64 bits, and names must
  // be non-empty, NUL-free and shorter than 512.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    parse_verified_record(c.text.data(), static_cast<unsigned>(c.text.size()), &read);
    EXPECT_EQ(read.count, c.count);
  }
  parse_verified_record(written.data(), length, &read);
  // Compares the digest and the 16 bytes that follow it in the entry, then the name.
  EXPECT_EQ(memcmp(&read.files[0], &record.files[0], sizeof record.files[0].sha256 + 16), 0);
  EXPECT_STREQ(read.files[0].name, record.files[0].name);
  // The name matches whatever its letter case, but the write time must match: the second entry's
  // time is 133000000000000001, so ...000 is refused.
  EXPECT_TRUE(record_vouches(read, "art\\textures\\ghouse", 1, 133000000000000001ull,
                             record.files[1].sha256));
  EXPECT_FALSE(record_vouches(read, "Art\\Textures\\GHOUSE", 1, 133000000000000000ull,
                              record.files[1].sha256));
}

// Kills the writer at each of its first eight file operations; each time the record read
// afterwards holds one entry, of the old size 5 or the new 7.
TEST(VerifiedRecord, AKillWhileItIsWrittenLeavesTheOldRecordOrTheNew) {
  static VerifiedRecord old_record, new_record;
  old_record.count = 1;
  memset(old_record.files[0].sha256, 1, 32);
  old_record.files[0].size = 5;
  old_record.files[0].last_write = 6;
  strcpy(old_record.files[0].name, "QueltArt.Quelt");
  new_record = old_record;
  new_record.files[0].size = 7;
  for (int kill_at = 0; kill_at < 8; ++kill_at) {
    SCOPED_TRACE(kill_at);
    fake::reset();
    ASSERT_TRUE(write_verified_record(old_record));
    const std::string old_text = fake::world().files[kVerifiedRecordFile];
    // The count restarts so kill_at counts the new record's operations only.
    fake::world().file_ops = 0;
    fake::world().kill_at_file_op = kill_at;
    try {
      write_verified_record(new_record);
    } catch (const fake::Killed&) {
    }
    fake::process_ended();
    static VerifiedRecord read;
    read_verified_record(&read);
    ASSERT_EQ(read.count, 1u);
    EXPECT_TRUE(read.files[0].size == 5 || read.files[0].size == 7);
  }
}

}  // namespace

// Fetching the list of the modification's files: the version file's rules
// (a 2xx answer read whole, a signature that verifies under the key), and a
// list taken only whole and good.
#include <string>

#include <gtest/gtest.h>

#include "platform/test_double/platform_double.h"
#include "swap/activation_plan.h"
#include "update/version_check.h"

namespace {

const char kList[] = "http://update.test/k2/files.txt";
// The double's test key, under which fake::sign's signatures verify; kNoKey carries no key at all.
const UpdateKey kTestKey = {fake::kTestKeyBlob, sizeof fake::kTestKeyBlob};
const UpdateKey kNoKey = {nullptr, 0};

// A one-file list: the version line, then a 64-digit digest, size 1 and the name, each line ending
// CRLF.
std::string list_of(const std::string& name) {
  return "version\t1.0.6\r\n" + std::string(64, 'a') + "\t1\t" + name + "\r\n";
}

// Starts from a fresh world and serves the body with its signature at the list's address plus
// .sig.
void serve(const std::string& body) {
  fake::reset();
  fake::world().http[kList].chunks = {body};
  fake::world().http[std::string(kList) + ".sig"].chunks = {fake::sign(body)};
}

// Each case tampers after serving, so "changed after signing" pairs the good body's signature with
// another body; 70000 extra bytes make the list refused whole, never cut.
TEST(FetchFilesList, TakenOnlySignedWholeAndGood) {
  const std::string good = list_of("QueltArt.Quelt");
  const std::string sig = std::string(kList) + ".sig";
  struct Case {
    const char* note;
    std::string body;
    void (*tamper)(fake::World&);
    ListFetch outcome;
  } const cases[] = {
      {"signed and good", good, nullptr, kListFetched},
      {"more than a list may hold: refused, never cut", good + std::string(70000, 'x'), nullptr,
       kListRefused},
      {"signed, with a name no table knows", list_of("generals.exe"), nullptr, kListRefused},
      {"changed after signing", good,
       [](fake::World& w) { w.http[kList].chunks = {list_of("QueltINI.Quelt")}; },
       kListWrongSignature},
      {"another key's signature", good,
       [](fake::World& w) { w.http[std::string(kList) + ".sig"].chunks = {fake::sign("x")}; },
       kListWrongSignature},
      {"no signature", good,
       [](fake::World& w) { w.http[std::string(kList) + ".sig"].status = 404; }, kListNoSignature},
      {"a host's error page for the list", good, [](fake::World& w) { w.http[kList].status = 404; },
       kListErrorStatus},
      {"a 3xx answer is no list", good, [](fake::World& w) { w.http[kList].status = 302; },
       kListErrorStatus},
      {"the server cannot be reached", good,
       [](fake::World& w) { w.http[kList].reachable = false; }, kListNoAnswer},
      {"the transfer breaks", good, [](fake::World& w) { w.http[kList].fail_read_at = 0; },
       kListNoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    serve(c.body);
    if (c.tamper) c.tamper(fake::world());
    static FilesList list;
    // A count of 99 beforehand shows that every refusal leaves the list at zero, not as it was.
    list.count = 99;
    EXPECT_EQ(fetch_files_list(kList, kTestKey, is_mod_file_name, &list), c.outcome);
    EXPECT_EQ(list.count, c.outcome == kListFetched ? 1u : 0u);
  }
}

TEST(FetchFilesList, WithoutAKeyNothingIsFetched) {
  serve(list_of("QueltArt.Quelt"));
  static FilesList list;
  EXPECT_EQ(fetch_files_list(kList, kNoKey, is_mod_file_name, &list), kListNoSignature);
  EXPECT_EQ(list.count, 0u);
  // Without a key, neither the list nor its signature is asked for.
  EXPECT_TRUE(fake::world().requests.empty());
}

}  // namespace

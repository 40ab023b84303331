// Holds: any settings values and registry bytes give a language that fits
// its buffer; the textures are activated exactly when their settings ask for
// it ("Yes" and "No" in any letter case, blanks around them ignored) and a
// language is known; and the walk forth and back keeps every file.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "fuzz_check.h"
#include "launch/run_plan.h"
#include "platform/test_double/platform_double.h"
#include "request/settings.h"
#include "swap/mod_files.h"

namespace {

// What Windows hands over for a value: the blanks around it dropped, the
// letters A-Z folded for the comparison.
bool says(const std::string& value, const char* word) {
  size_t first = value.find_first_not_of(" \t");
  size_t last = value.find_last_not_of(" \t");
  std::string trimmed = first == std::string::npos ? "" : value.substr(first, last - first + 1);
  if (trimmed.size() != strlen(word)) return false;
  for (size_t i = 0; i < trimmed.size(); ++i) {
    char c = trimmed[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char w = word[i];
    if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
    if (c != w) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Four fields separated by 0xFF: three settings and the registry value.
  std::string fields[4];
  int field = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && field < 3) {
      ++field;
    } else {
      fields[field] += static_cast<char>(data[i]);
    }
  }
  fake::reset();
  // A value ends at its first NUL, as a line of launcher.ini would.
  for (std::string& value : fields) {
    if (&value != &fields[3]) value = value.c_str();
  }
  fake::world().settings["DisableInetUpdate"] = fields[0];
  fake::world().settings["Swastika"] = fields[1];
  fake::world().settings["HouseColors"] = fields[2];
  fake::set_language(fields[3]);
  update_enabled();
  char language[kMaxLanguageLength + 1];
  memset(language, 0x55, sizeof language);
  bool has_language = read_language(language);
  if (has_language) {
    FUZZ_CHECK(strnlen(language, sizeof language) < sizeof language);
    // A language whose archive names would not be names in the game folder
    // (a control character, "..\\") counts as none.
    char inactive[kPlanNameSize], active[kPlanNameSize];
    has_language = language_archive_names(language, inactive, active);
  }
  const char* textures[] = {"Art\\Textures\\SMGERMANFLAG", "Art\\Textures\\AHOUSE",
                            "Art\\Textures\\GHOUSE", "Art\\Textures\\RHOUSE"};
  fake::world().files = {{"Art", "<folder>"}, {"Art\\Textures", "<folder>"}};
  for (const char* name : textures) fake::world().files[name] = name;
  const fake::Folder before = fake::world().files;

  static std::unique_ptr<RenamePlan> plan(new RenamePlan);
  LaunchRequest request = {};
  plan_run(request, plan.get());
  record_identities(plan.get());
  unsigned renamed = 0;
  activate_plan(*plan, kLenient, &renamed);
  bool flag = has_language && says(fields[1], "Yes");
  bool houses = has_language && says(fields[2], "No");
  FUZZ_CHECK(fake::world().files.count(std::string(textures[0]) + ".dds") == (flag ? 1u : 0u));
  for (int i = 1; i < 4; ++i) {
    FUZZ_CHECK(fake::world().files.count(std::string(textures[i]) + ".dds") == (houses ? 1u : 0u));
  }
  restore_plan(*plan, plan->count);
  FUZZ_CHECK(fake::world().files == before);
  return 0;
}

// Holds: any settings values and registry bytes give a language that fits
// its buffer and a plan whose walk forth and back keeps every file.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "fuzz_check.h"
#include "launch/run_plan.h"
#include "request/settings.h"
#include "platform/test_double/platform_double.h"
#include "swap/mod_files.h"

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
  fake::world().settings["DisableInetUpdate"] = fields[0].c_str();
  fake::world().settings["Swastika"] = fields[1].c_str();
  fake::world().settings["HouseColors"] = fields[2].c_str();
  fake::set_language(fields[3]);
  update_enabled();
  char language[kMaxLanguageLength + 1];
  memset(language, 0x55, sizeof language);
  if (read_language(language)) {
    FUZZ_CHECK(strnlen(language, sizeof language) < sizeof language);
  }
  fake::world().files = {{"Art\\Textures\\AHOUSE", "a"}, {"Art\\Textures\\SMGERMANFLAG", "f"}};
  static std::unique_ptr<RenamePlan> plan(new RenamePlan);
  LaunchRequest request = {};
  plan_run(request, plan.get());
  unsigned renamed = 0;
  activate_plan(*plan, kLenient, &renamed);
  restore_plan(*plan, kLenient, plan->count);
  FUZZ_CHECK(fake::world().files.size() == 2);
  FUZZ_CHECK(fake::world().files["Art\\Textures\\AHOUSE"] == "a");
  return 0;
}

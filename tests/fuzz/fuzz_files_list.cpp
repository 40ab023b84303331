// Holds: any bytes read as a list of the modification's files give either
// no list at all, or 1 to 64 files, each named as one of the modification's
// own files inside the game folder, no name twice in any letter case, and a
// version fit for a file name; any bytes read as launcher.verified give at
// most 64 files whose names stay inside their buffers.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "request/text.h"
#include "swap/activation_plan.h"
#include "update/files_list.h"
#include "update/verified_record.h"
#include "update/version_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  // An exact copy, so a read past the end shows under AddressSanitizer.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  static FilesList list;
  memset(&list, 0x55, sizeof list);
  bool taken = parse_files_list(bytes.data(), static_cast<unsigned>(size), is_mod_file_name, &list);
  if (!taken) {
    FUZZ_CHECK(list.count == 0 && list.version[0] == '\0');
  } else {
    FUZZ_CHECK(list.count >= 1 && list.count <= kMaxListedFiles);
    FUZZ_CHECK(version_is_safe_for_file_name(list.version));
    for (unsigned i = 0; i < list.count; ++i) {
      const char* name = list.files[i].name;
      FUZZ_CHECK(strnlen(name, kListNameSize) < kListNameSize);
      FUZZ_CHECK(is_mod_file_name(name) && is_game_folder_name(name));
      FUZZ_CHECK(list.files[i].size != 0);
      for (unsigned k = 0; k < i; ++k) FUZZ_CHECK(!equals_ignoring_case(name, list.files[k].name));
    }
  }
  static VerifiedRecord record;
  parse_verified_record(bytes.data(), static_cast<unsigned>(size), &record);
  FUZZ_CHECK(record.count <= kMaxListedFiles);
  for (unsigned i = 0; i < record.count; ++i) {
    FUZZ_CHECK(strnlen(record.files[i].name, kListNameSize) < kListNameSize);
  }
  return 0;
}

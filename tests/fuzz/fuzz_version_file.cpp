// Holds: any version file (up to four words and beyond, mirror words among
// them) gives words, mirrors and the list's address that stay inside their
// buffers, NUL-terminated, at most four mirrors, each a web address, and a
// list's address only when it is one; a download is offered only for a
// version fit for a file name and no broken checksum; the browser is sent
// only to a web page; the download asks only the patch's address and
// http:// or https:// mirrors.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "platform/test_double/platform_double.h"
#include "launch/deliverable.h"
#include "launch/update_offer.h"
#include "update/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  UpdateInfo info;
  memset(&info, 0x55, sizeof info);
  char mode[kModeSize];
  memset(mode, 0x55, sizeof mode);
  scan_version_file(body.c_str(), &info, mode);
  FUZZ_CHECK(strnlen(info.remote_version, sizeof info.remote_version) < sizeof info.remote_version);
  FUZZ_CHECK(strnlen(mode, sizeof mode) < sizeof mode);
  FUZZ_CHECK(strnlen(info.update_address, sizeof info.update_address) < sizeof info.update_address);
  FUZZ_CHECK(info.checksum_word == kNoChecksum || info.checksum_word == kChecksum ||
             info.checksum_word == kBrokenChecksum);
  FUZZ_CHECK(info.mirror_count <= kMaxMirrors);
  for (unsigned i = 0; i < info.mirror_count; ++i) {
    FUZZ_CHECK(strnlen(info.mirrors[i], kAddressSize) < kAddressSize);
    FUZZ_CHECK(address_is_web_page(info.mirrors[i]));
  }
  FUZZ_CHECK(strnlen(info.files_address, kAddressSize) < kAddressSize);
  FUZZ_CHECK(info.files_address[0] == '\0' || address_is_web_page(info.files_address));

  // The whole check over the fake server, accepting any offer.
  fake::reset();
  fake::world().settings["Version"] = "1.0.5";
  fake::world().http["http://update.test/launcher/version.html"].chunks = {body};
  const UpdateKey no_key = {nullptr, 0};
  try {
    check_for_update("http://update.test/launcher/version.html", no_key, true);
  } catch (const fake::ProcessExit&) {
  }
  for (const auto& box : fake::world().message_boxes) {
    if (box.text.find("will now download") != std::string::npos) {
      FUZZ_CHECK(version_is_safe_for_file_name(g_update_info.remote_version));
      FUZZ_CHECK(g_update_info.checksum_word != kBrokenChecksum);
    }
  }
  for (const auto& address : fake::world().browser) FUZZ_CHECK(address_is_web_page(address.c_str()));
  for (const auto& request : fake::world().requests) {
    const std::string& address = request.address;
    if (address == "http://update.test/launcher/version.html" ||
        address == g_update_info.update_address) {
      continue;
    }
    FUZZ_CHECK(address_is_web_page(address.c_str()));
    bool listed = false;
    for (unsigned i = 0; i < g_update_info.mirror_count; ++i) {
      listed = listed || address == g_update_info.mirrors[i];
    }
    FUZZ_CHECK(listed);
  }
  return 0;
}

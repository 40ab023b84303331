/*
 * Writes a record whole and flushed under a temporary name, then has the platform replace the real
 * name with it; the temporary file is deleted whenever any step fails.
 */
#include "request/record_file.h"

#include "platform/platform.h"

bool write_file_through(const char* name, const char* text, unsigned length) {
  PlatHandle file = plat_create_file(name);
  if (!file) return false;
  unsigned written = 0;
  bool ok = plat_write_file(file, text, length, &written) && written == length &&
            plat_flush_file(file);
  plat_close_handle(file);
  return ok;
}

bool replace_record_file(const char* name, const char* temp_name, const char* text,
                         unsigned length) {
  bool ok = write_file_through(temp_name, text, length) && plat_replace_file(temp_name, name);
  if (!ok) plat_delete_file(temp_name);
  return ok;
}

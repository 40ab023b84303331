/* Stands in for a downloaded patch program. Records to STUB_PATCH_RECORD
 * that it ran, from which folder, when, and whether the launcher's program
 * file (STUB_PATCH_PROGRAM) could be opened for writing, which it cannot
 * while the launcher runs; copies "launcher.bat" as it finds it to the
 * record's name with ".bat" added (the script deletes itself after the patch
 * ends). With STUB_PATCH_REPLACE set it replaces the program file's bytes
 * with that text, as a patch that updates the launcher does. With
 * STUB_PATCH_WRITE set it writes a new file of that name in the game folder,
 * replacing one that is there, as a patch that brings a new archive does.
 * With STUB_PATCH_DELAY_MS set it runs that much longer after its record. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "stub_clock.h"

int main(void) {
  long long started = unix_ms();
  const char* record = getenv("STUB_PATCH_RECORD");
  if (!record) return 1;
  const char* program = getenv("STUB_PATCH_PROGRAM");
  if (!program) program = "gamelauncher.exe";
  HANDLE file = CreateFileA(program, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  int writable = file != INVALID_HANDLE_VALUE;
  const char* replacement = getenv("STUB_PATCH_REPLACE");
  if (writable && replacement) {
    DWORD written = 0;
    SetEndOfFile(file);
    WriteFile(file, replacement, (DWORD)strlen(replacement), &written, NULL);
    SetEndOfFile(file);
  }
  if (writable) CloseHandle(file);
  const char* archive = getenv("STUB_PATCH_WRITE");
  if (archive) {
    FILE* written = fopen(archive, "wb");
    if (written) {
      fputs("written by the patch\n", written);
      fclose(written);
    }
  }
  char copy[MAX_PATH];
  snprintf(copy, sizeof copy, "%s.bat", record);
  CopyFileA("launcher.bat", copy, FALSE);
  FILE* out = fopen(record, "ab");
  if (!out) return 1;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(sizeof folder, folder);
  fprintf(out, "ran=1\nstart_ms=%lld\nwritable=%d\nfolder=%s\ncommand_line=%s\n", started,
          writable, folder, GetCommandLineA());
  fclose(out);
  const char* delay = getenv("STUB_PATCH_DELAY_MS");
  if (delay) Sleep((DWORD)atoi(delay));
  return 0;
}

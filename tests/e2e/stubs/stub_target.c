/* Stands in for the host game or its map editor in end-to-end tests.
 * Appends to the file named by STUB_RECORD: when it started, its command
 * line, its current folder and every name in that folder while it runs;
 * then waits STUB_DELAY_MS and ends with STUB_EXIT.
 * With STUB_HOLD set it first opens that file without sharing and hands the
 * handle to a copy of itself that outlives it by STUB_HOLD_MS, as a game's
 * helper process or a virus scanner that still holds an archive; with
 * STUB_HOLD_DELETE set too, opened to be deleted on close, as the launcher
 * holds launcher.lck.
 * With STUB_LOAD_DLL set it loads that DLL by its bare name, as a program
 * that trusts the search order does. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "stub_clock.h"

static void list_folder(FILE* out, const char* folder) {
  char pattern[MAX_PATH];
  snprintf(pattern, sizeof pattern, "%s\\*", folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s\\%s", folder, found.cFileName);
    fprintf(out, "name=%s\n", path + 2); /* without the leading ".\" */
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) list_folder(out, path);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

static int env_number(const char* name, int fallback) {
  const char* value = getenv(name);
  return value ? atoi(value) : fallback;
}

/* Opens STUB_HOLD, not shared and inheritable, and starts "<self> hold MS",
 * which keeps it open that long after this process has ended. */
static void hand_over_held_file(void) {
  const char* name = getenv("STUB_HOLD");
  if (!name) return;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  int delete_on_close = getenv("STUB_HOLD_DELETE") != NULL;
  HANDLE file = CreateFileA(name, GENERIC_READ | (delete_on_close ? DELETE : 0), 0, &inherit,
                            OPEN_EXISTING, delete_on_close ? FILE_FLAG_DELETE_ON_CLOSE : 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  char self[MAX_PATH];
  GetModuleFileNameA(NULL, self, sizeof self);
  char command_line[MAX_PATH + 64];
  snprintf(command_line, sizeof command_line, "holder hold %d", env_number("STUB_HOLD_MS", 3000));
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (CreateProcessA(self, command_line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(file);
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "hold") == 0) {
    Sleep((DWORD)atoi(argv[2]));  /* the inherited handle closes when this ends */
    return 0;
  }
  long long started = unix_ms();
  const char* record = getenv("STUB_RECORD");
  FILE* out = record ? fopen(record, "ab") : NULL;
  if (out) {
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    fprintf(out, "start_ms=%lld\ncommand_line=%s\nfolder=%s\n", started, GetCommandLineA(), folder);
    list_folder(out, ".");
    fflush(out);
  }
  const char* dll = getenv("STUB_LOAD_DLL");
  if (dll) LoadLibraryA(dll);
  Sleep((DWORD)env_number("STUB_DELAY_MS", 0));
  hand_over_held_file();
  if (out) {
    fprintf(out, "end_ms=%lld\n", unix_ms());
    fclose(out);
  }
  return env_number("STUB_EXIT", 0);
}

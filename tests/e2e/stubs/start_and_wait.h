/* Starts "generals.exe" the way the launcher does and waits for it: what
 * the benchmark's baselines do after their own part. */
#pragma once

#include <windows.h>

static int start_target_and_wait(void) {
  char command_line[] = "-showTeamDot";
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (!CreateProcessA("generals.exe", command_line, NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                      &info)) {
    return 3;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

/* A DLL a mod or a download could leave in the game folder under the name
 * of a system DLL (wininet.dll, comctl32.dll, shell32.dll). When any process
 * loads it, it appends that process's command line to the file named by
 * STUB_DLL_MARKER, so a test sees who took it. It exports nothing: whoever
 * loads it by mistake finds none of the functions it wanted. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const char* marker = getenv("STUB_DLL_MARKER");
  if (!marker) return TRUE;
  char self[MAX_PATH];
  GetModuleFileNameA(instance, self, sizeof self);
  FILE* out = fopen(marker, "ab");
  if (out) {
    fprintf(out, "%s loaded by %s\n", self, GetCommandLineA());
    fclose(out);
  }
  return TRUE;
}

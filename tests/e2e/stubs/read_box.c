/* Reads what a message box shows, as the player sees it: finds the box by
 * its caption and writes the text of its static control (or, in the
 * self-check's window, of its text box), in UTF-8, to a file. Wine's relay
 * trace cuts long texts; this reads them whole.
 *
 *     read_box CAPTION OUTPUT_FILE
 *
 * Ends with 0 when the text was written, 1 when no such box is open. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

/* The text a control holds. GetWindowText gives only the name the system
 * keeps for a window of another process, which an edit control never
 * updates: the control is asked itself. */
static LRESULT text_length(HWND control) {
  return SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
}

/* A message box's text is the static control 0xFFFF; should a system use
 * another id, the static or edit control with the longest text is taken. */
static BOOL CALLBACK longest_static(HWND child, LPARAM found) {
  char kind[16];
  HWND* best = (HWND*)found;
  if (!GetClassNameA(child, kind, sizeof kind) ||
      (lstrcmpiA(kind, "Static") != 0 && lstrcmpiA(kind, "Edit") != 0)) {
    return TRUE;
  }
  if (!*best || text_length(child) > text_length(*best)) *best = child;
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HWND box = FindWindowA("#32770", argv[1]);
  if (!box) return 1;
  HWND text = GetDlgItem(box, 0xFFFF);
  if (!text) EnumChildWindows(box, longest_static, (LPARAM)&text);
  if (!text) return 1;
  int length = (int)text_length(text);
  WCHAR* wide = (WCHAR*)calloc((size_t)length + 1, sizeof(WCHAR));
  if (!wide) return 2;
  SendMessageW(text, WM_GETTEXT, (WPARAM)length + 1, (LPARAM)wide);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
  char* utf8 = (char*)malloc((size_t)bytes);
  if (!utf8) return 2;
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, bytes, NULL, NULL);
  FILE* out = fopen(argv[2], "wb");
  if (!out) return 2;
  fwrite(utf8, 1, (size_t)bytes - 1, out);
  fclose(out);
  return 0;
}

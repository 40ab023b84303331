/* Looks at the self-check's window as the player meets it: where it and its
 * controls lie on the screen, the text box's style, and what its Copy
 * button puts on the clipboard.
 *
 *     inspect_report CAPTION GEOMETRY_FILE CLIPBOARD_FILE
 *
 * Writes "name=left,top,right,bottom" lines for the screen, the work area,
 * the window, the text box and both buttons, and "text_style=0x..." to
 * GEOMETRY_FILE; presses Copy and writes the clipboard's Unicode text, in
 * UTF-8, to CLIPBOARD_FILE. Ends with 0, or 1 when no such window is open. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#define IDC_REPORT_TEXT 1003
#define IDC_COPY 1004

static void put_rect(FILE* out, const char* name, HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  fprintf(out, "%s=%ld,%ld,%ld,%ld\n", name, rect.left, rect.top, rect.right, rect.bottom);
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  WCHAR caption[256];
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, caption, 256);
  HWND window = FindWindowW(NULL, caption);
  if (!window) return 1;
  FILE* out = fopen(argv[2], "wb");
  if (!out) return 2;
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  fprintf(out, "screen=0,0,%d,%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  fprintf(out, "work_area=%ld,%ld,%ld,%ld\n", area.left, area.top, area.right, area.bottom);
  put_rect(out, "window", window);
  put_rect(out, "text", GetDlgItem(window, IDC_REPORT_TEXT));
  put_rect(out, "copy", GetDlgItem(window, IDC_COPY));
  put_rect(out, "close", GetDlgItem(window, IDCANCEL));
  fprintf(out, "text_style=0x%lx\n", GetWindowLongW(GetDlgItem(window, IDC_REPORT_TEXT), GWL_STYLE));
  fclose(out);

  /* Something else on the clipboard first, so a Copy that does nothing shows. */
  if (OpenClipboard(NULL)) {
    EmptyClipboard();
    CloseClipboard();
  }
  SendMessageW(GetDlgItem(window, IDC_COPY), BM_CLICK, 0, 0);
  FILE* clip = fopen(argv[3], "wb");
  if (!clip) return 2;
  if (OpenClipboard(NULL)) {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR* text = data ? (const WCHAR*)GlobalLock(data) : NULL;
    if (text) {
      int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
      char* utf8 = (char*)malloc((size_t)bytes);
      if (utf8) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, bytes, NULL, NULL);
        fwrite(utf8, 1, (size_t)bytes - 1, clip);
        free(utf8);
      }
      GlobalUnlock(data);
    }
    CloseClipboard();
  }
  fclose(clip);
  return 0;
}

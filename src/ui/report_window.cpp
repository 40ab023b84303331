// Dialog 105: the self-check's report, on the main thread.
#include <windows.h>

#include "platform/win32/wide_text.h"
#include "request/player_texts.h"
#include "ui/report_window.h"
#include "ui/resources/resource.h"

namespace {

// What the window shows and copies; the caller's, alive while it is open.
const char* g_text;
const char* g_caption;

void set_text(HWND window, const char* text) {
  WCHAR* wide = wide_lines(text);
  if (wide) {
    SetWindowTextW(window, wide);
    free_wide(wide);
  } else {
    SetWindowTextA(window, text);
  }
}

// The width of the widest line and the height of all of them, in the text
// box's font.
SIZE text_extent(HWND box, const WCHAR* text) {
  SIZE extent = {0, 0};
  HDC context = GetDC(box);
  HGDIOBJ previous = SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics;
  GetTextMetricsW(context, &metrics);
  int lines = 0;
  for (const WCHAR* line = text; *line != L'\0';) {
    const WCHAR* end = line;
    while (*end != L'\0' && *end != L'\r' && *end != L'\n') ++end;
    SIZE size;
    if (end > line && GetTextExtentPoint32W(context, line, static_cast<int>(end - line), &size) &&
        size.cx > extent.cx) {
      extent.cx = size.cx;
    }
    ++lines;
    if (*end == L'\r') ++end;
    if (*end == L'\n') ++end;
    line = end;
  }
  extent.cy = lines * metrics.tmHeight;
  SelectObject(context, previous);
  ReleaseDC(box, context);
  return extent;
}

// The text box fills the window above a row of two buttons at the right.
void on_size(HWND dialog) {
  RECT client;
  GetClientRect(dialog, &client);
  int button_top = client.bottom - kReportMargin - kReportButtonHeight;
  int close_left = client.right - kReportMargin - kReportButtonWidth;
  int copy_left = close_left - kReportMargin - kReportButtonWidth;
  MoveWindow(GetDlgItem(dialog, IDC_REPORT_TEXT), kReportMargin, kReportMargin,
             client.right - 2 * kReportMargin, button_top - 2 * kReportMargin, TRUE);
  MoveWindow(GetDlgItem(dialog, IDC_COPY), copy_left, button_top, kReportButtonWidth,
             kReportButtonHeight, TRUE);
  MoveWindow(GetDlgItem(dialog, IDCANCEL), close_left, button_top, kReportButtonWidth,
             kReportButtonHeight, TRUE);
}

void on_init_dialog(HWND dialog) {
  set_text(dialog, g_caption);
  set_text(GetDlgItem(dialog, IDC_COPY), kCopyButton);
  set_text(GetDlgItem(dialog, IDCANCEL), kCloseButton);
  HWND box = GetDlgItem(dialog, IDC_REPORT_TEXT);
  SendMessageW(box, EM_SETLIMITTEXT, 0, 0);  // as long as it is
  SIZE extent = {400, 300};
  WCHAR* wide = wide_lines(g_text);
  if (wide) {
    SetWindowTextW(box, wide);
    extent = text_extent(box, wide);
    free_wide(wide);
  } else {
    SetWindowTextA(box, g_text);
  }
  // Border, both scroll bars and the box's own inner margins.
  int box_extra = 4 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL) + 12;
  RECT window;
  RECT client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  PlatRect area;
  if (!plat_work_area(&area)) {
    area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  ReportPlacement at = report_placement(
      area, extent.cx, extent.cy, box_extra, (window.right - window.left) - client.right,
      (window.bottom - window.top) - client.bottom);
  SetWindowPos(dialog, nullptr, at.x, at.y, at.width, at.height, SWP_NOZORDER);
  on_size(dialog);
}

void on_min_max_info(LPARAM lparam) {
  MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
  info->ptMinTrackSize.x = kReportMinWidth;
  info->ptMinTrackSize.y = kReportMinHeight;
}

INT_PTR CALLBACK report_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      on_init_dialog(dialog);
      // Return and Escape close it; the text stays at its first line.
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      return FALSE;
    case WM_SIZE:
      on_size(dialog);
      break;
    case WM_GETMINMAXINFO:
      on_min_max_info(lparam);
      break;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDC_COPY) plat_copy_to_clipboard(dialog, g_text);
      if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
      break;
  }
  return FALSE;
}

}  // namespace

void show_report_window(const char* text, const char* caption) {
  g_text = text;
  g_caption = caption;
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_REPORT), nullptr, report_proc,
                  0);
}

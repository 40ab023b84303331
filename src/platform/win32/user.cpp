// Message boxes, the browser and the download dialog's controls over Win32.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"
#include "platform/win32/messages.h"
#include "platform/win32/system_dlls.h"
#include "platform/win32/wide_text.h"

int plat_message_box(PlatWindow owner, const char* text, const char* caption, unsigned type) {
  return MessageBoxA(static_cast<HWND>(owner), text, caption, type);
}

namespace {

// Writes `text` (UTF-8) to a console, whose letters are Unicode whatever its
// code page.
bool write_console(HANDLE console, const char* text) {
  WCHAR* wide = wide_lines(text);
  if (!wide) return false;
  DWORD length = static_cast<DWORD>(lstrlenW(wide));
  DWORD written = 0;
  bool done = WriteConsoleW(console, wide, length, &written, nullptr) && written == length;
  free_wide(wide);
  return done;
}

}  // namespace

WCHAR* widened(const char* text) {
  int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (count <= 0) return nullptr;
  WCHAR* wide = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, count * sizeof(WCHAR)));
  if (wide && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, count) != count) {
    HeapFree(GetProcessHeap(), 0, wide);
    return nullptr;
  }
  return wide;
}

WCHAR* wide_lines(const char* text) {
  WCHAR* wide = widened(text);
  if (!wide) return nullptr;
  int length = 0;
  int feeds = 0;
  for (; wide[length] != L'\0'; ++length) {
    if (wide[length] == L'\n' && (length == 0 || wide[length - 1] != L'\r')) ++feeds;
  }
  if (feeds == 0) return wide;
  WCHAR* lines = static_cast<WCHAR*>(
      HeapAlloc(GetProcessHeap(), 0, (length + feeds + 1) * sizeof(WCHAR)));
  if (lines) {
    int used = 0;
    for (int i = 0; i <= length; ++i) {
      if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) lines[used++] = L'\r';
      lines[used++] = wide[i];
    }
  }
  free_wide(wide);
  return lines;
}

void free_wide(WCHAR* text) {
  if (text) HeapFree(GetProcessHeap(), 0, text);
}

int plat_message_box_utf8(PlatWindow owner, const char* text, const char* caption, unsigned type) {
  WCHAR* wide_text = widened(text);
  WCHAR* wide_caption = widened(caption);
  // Without memory for the copies the player still gets the text, with
  // other letters than ASCII shown wrongly.
  int answer = wide_text && wide_caption
                   ? MessageBoxW(static_cast<HWND>(owner), wide_text, wide_caption, type)
                   : MessageBoxA(static_cast<HWND>(owner), text, caption, type);
  free_wide(wide_text);
  free_wide(wide_caption);
  return answer;
}

bool plat_open_in_browser(const char* address) {
  // The shell is loaded for this one call; without it there is no browser.
  decltype(&ShellExecuteA) shell_execute =
      function_as<decltype(&ShellExecuteA)>(system_function(kShell32Dll, "ShellExecuteA"));
  if (!shell_execute) return false;
  // Above 32 means it opened.
  return reinterpret_cast<INT_PTR>(
             shell_execute(nullptr, "open", address, nullptr, nullptr, SW_SHOW)) > 32;
}

bool plat_window_exists(PlatWindow window) { return IsWindow(static_cast<HWND>(window)) != 0; }

void plat_send_item_message(PlatWindow dialog, int control_id, unsigned message,
                            uintptr_t wparam, intptr_t lparam) {
  SendDlgItemMessageA(static_cast<HWND>(dialog), control_id, message, wparam, lparam);
}

void plat_end_dialog_from_worker(PlatWindow dialog, int result) {
  // The dialog belongs to the main thread, which ends it on this request.
  PostMessageA(static_cast<HWND>(dialog), kMsgEndDialogRequest, static_cast<WPARAM>(result), 0);
}

bool plat_work_area(PlatRect* area) {
  RECT rect;
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0)) return false;
  *area = {rect.left, rect.top, rect.right, rect.bottom};
  return true;
}

bool plat_copy_to_clipboard(PlatWindow owner, const char* text) {
  WCHAR* wide = wide_lines(text);
  if (!wide) return false;
  SIZE_T bytes = (lstrlenW(wide) + 1) * sizeof(WCHAR);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* target = memory ? GlobalLock(memory) : nullptr;
  if (target) {
    CopyMemory(target, wide, bytes);
    GlobalUnlock(memory);
  }
  free_wide(wide);
  if (!target) {
    if (memory) GlobalFree(memory);
    return false;
  }
  // Once set, the memory is the system's; it stays ours when that fails.
  bool done = false;
  if (OpenClipboard(static_cast<HWND>(owner))) {
    done = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
  }
  if (!done) GlobalFree(memory);
  return done;
}

bool plat_print(const char* text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) return write_console(out, text);
    DWORD length = static_cast<DWORD>(lstrlenA(text));
    DWORD written = 0;
    return WriteFile(out, text, length, &written, nullptr) && written == length;
  }
  // A windowed program started from a command prompt has no standard
  // output of its own; the prompt's console is still there to write to.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  bool done = false;
  if (console != INVALID_HANDLE_VALUE) {
    // The prompt has already come back: the report starts on a line of its own.
    done = write_console(console, "\n") && write_console(console, text);
    CloseHandle(console);
  }
  FreeConsole();
  return done;
}

// Message boxes, the browser and the download dialog's controls over Win32.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"
#include "platform/win32/messages.h"
#include "platform/win32/system_dlls.h"

int plat_message_box(PlatWindow owner, const char* text, const char* caption, unsigned type) {
  return MessageBoxA(static_cast<HWND>(owner), text, caption, type);
}

namespace {

// `text` (UTF-8) as UTF-16 on the process heap; null when it cannot be had.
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

void free_wide(WCHAR* text) {
  if (text) HeapFree(GetProcessHeap(), 0, text);
}

}  // namespace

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

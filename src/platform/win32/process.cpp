// Command line, processes and waits over Win32.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/lock_handle.h"

const char* plat_command_line() { return GetCommandLineA(); }

namespace {

bool start(const char* application, char* command_line, bool hidden, bool inherit,
           PROCESS_INFORMATION* info) {
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;  // 68 bytes in a 32-bit program
  if (hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  ZeroMemory(info, sizeof *info);
  if (!CreateProcessA(application, command_line, nullptr, nullptr, inherit ? TRUE : FALSE, 0,
                      nullptr, nullptr, &startup, info)) {
    return false;
  }
  CloseHandle(info->hThread);
  return true;
}

}  // namespace

bool plat_start_process(const char* application, char* command_line, bool hidden,
                        PlatHandle* process) {
  PROCESS_INFORMATION info;
  if (!start(application, command_line, hidden, false, &info)) return false;
  *process = info.hProcess;
  return true;
}

bool plat_start_target(const char* application, char* command_line, PlatHandle* process,
                       unsigned* process_id) {
  // The lock's own handle stays not inheritable, so nothing else the
  // launcher starts (the install script, the browser) ever holds the
  // folder; the copy lives only for this one start. Only the main thread
  // starts processes while it exists.
  HANDLE copy = nullptr;
  HANDLE lock = lock_handle();
  if (lock != INVALID_HANDLE_VALUE &&
      !DuplicateHandle(GetCurrentProcess(), lock, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    copy = nullptr;
  }
  PROCESS_INFORMATION info;
  bool started = start(application, command_line, false, copy != nullptr, &info);
  if (copy) CloseHandle(copy);
  if (!started) return false;
  *process = info.hProcess;
  *process_id = info.dwProcessId;
  return true;
}

unsigned plat_process_id() { return GetCurrentProcessId(); }

bool plat_process_alive(unsigned process_id) {
  if (process_id == 0) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  if (!process) {
    // One that runs under another account cannot be opened, but is there.
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

void plat_wait_process(PlatHandle process) { WaitForSingleObject(process, INFINITE); }

void plat_close_handle(PlatHandle handle) { CloseHandle(handle); }

void plat_sleep(unsigned milliseconds) { Sleep(milliseconds); }

unsigned plat_tick_count() { return GetTickCount(); }

void plat_exit_process(unsigned code) { ExitProcess(code); }

bool plat_start_thread(void (*routine)(void*), void* parameter) {
  // The routine's signature differs from a thread procedure's in calling
  // convention, so a small trampoline carries it over.
  struct Start {
    void (*routine)(void*);
    void* parameter;
  };
  Start* start = static_cast<Start*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Start)));
  if (!start) return false;
  start->routine = routine;
  start->parameter = parameter;
  struct Trampoline {
    static DWORD WINAPI run(LPVOID p) {
      Start copy = *static_cast<Start*>(p);
      HeapFree(GetProcessHeap(), 0, p);
      copy.routine(copy.parameter);
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Trampoline::run, start, 0, nullptr);
  if (!thread) {
    HeapFree(GetProcessHeap(), 0, start);
    return false;
  }
  CloseHandle(thread);  // nobody waits for the worker
  return true;
}

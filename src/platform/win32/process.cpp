// Command line, processes and waits over Win32.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/lock_handle.h"

const char* plat_command_line() { return GetCommandLineA(); }

namespace {

// The first thread of the target plat_start_target started, until
// plat_run_target lets it run. Only the main thread starts a target.
HANDLE g_target_thread = nullptr;

// Starts a program; nothing it is given is inheritable. The first thread's
// handle is left to the caller.
bool start(const char* application, char* command_line, bool hidden, DWORD flags,
           PROCESS_INFORMATION* info) {
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;  // 68 bytes in a 32-bit program
  if (hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  ZeroMemory(info, sizeof *info);
  return CreateProcessA(application, command_line, nullptr, nullptr, FALSE, flags, nullptr,
                        nullptr, &startup, info) != 0;
}

}  // namespace

bool plat_start_process(const char* application, char* command_line, bool hidden,
                        PlatHandle* process) {
  PROCESS_INFORMATION info;
  if (!start(application, command_line, hidden, 0, &info)) return false;
  CloseHandle(info.hThread);
  *process = info.hProcess;
  return true;
}

bool plat_start_target(const char* application, char* command_line, PlatHandle* process,
                       unsigned* process_id) {
  // Suspended, and given no handle: a launcher killed from here until
  // plat_run_target leaves a process that never runs and holds nothing. The
  // system's own CreateProcess resumes a process it made suspended only at
  // its end, so a lock handed over by inheritance would be held, with no id
  // written anywhere, by a process that never runs when the launcher is
  // killed inside it.
  PROCESS_INFORMATION info;
  if (!start(application, command_line, false, CREATE_SUSPENDED, &info)) return false;
  if (g_target_thread) CloseHandle(g_target_thread);
  g_target_thread = info.hThread;
  *process = info.hProcess;
  *process_id = info.dwProcessId;
  return true;
}

bool plat_run_target(PlatHandle process) {
  // The copy is made straight into the target, so the launcher never holds
  // an inheritable handle that anything else it starts could get. Its value
  // there is of no use to the game; it only keeps the file open. Made
  // inheritable, so the game's own helpers may keep the folder too.
  HANDLE lock = lock_handle();
  HANDLE copy = nullptr;
  if (lock != INVALID_HANDLE_VALUE) {
    DuplicateHandle(GetCurrentProcess(), lock, process, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  }
  bool running = g_target_thread && ResumeThread(g_target_thread) != static_cast<DWORD>(-1);
  if (g_target_thread) CloseHandle(g_target_thread);
  g_target_thread = nullptr;
  if (!running) TerminateProcess(process, 1);
  return running;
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

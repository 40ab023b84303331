// HTTP over WinINet, loaded from the system folder when the first request
// is made: most runs make none.
#include <windows.h>
#include <wininet.h>

#include "platform/platform.h"
#include "platform/win32/system_dlls.h"

namespace {

// WinINet's calls, resolved by plat_internet_open; every other call here
// has a handle that it gave, so they are resolved by then.
struct Wininet {
  decltype(&InternetOpenA) open;
  decltype(&InternetSetOptionA) set_option;
  decltype(&InternetOpenUrlA) open_url;
  decltype(&HttpQueryInfoA) query_info;
  decltype(&InternetReadFile) read;
  decltype(&InternetCloseHandle) close;
};
Wininet g_wininet;

template <typename Function>
bool resolve(Function* call, const char* name) {
  *call = function_as<Function>(system_function(kWininetDll, name));
  return *call != nullptr;
}

// Once for the process; the values never change afterwards.
bool resolve_wininet() {
  if (g_wininet.close) return true;
  Wininet calls;
  bool ok = resolve(&calls.open, "InternetOpenA") &&
            resolve(&calls.set_option, "InternetSetOptionA") &&
            resolve(&calls.open_url, "InternetOpenUrlA") &&
            resolve(&calls.query_info, "HttpQueryInfoA") &&
            resolve(&calls.read, "InternetReadFile") &&
            resolve(&calls.close, "InternetCloseHandle");
  if (ok) g_wininet = calls;
  return ok;
}

// WinINet's own time-outs do not cover every wait: under Wine a server that
// accepts the connection and never answers holds InternetOpenUrlA for
// minutes, and closing the session from another thread does not end it. So
// the calls of a timed session run on a helper thread that the caller waits
// for until the session's deadline; past it the caller gives up and the
// helper, whenever its call returns, cleans up after itself. One timed
// session at a time.
DWORD g_deadline;     // GetTickCount() at which the timed session gives up
HINTERNET g_timed;    // the timed session, null when none
HINTERNET g_timed_requests[4];  // its open requests

bool is_timed(HINTERNET handle) {
  for (HINTERNET request : g_timed_requests) {
    if (handle && request == handle) return true;
  }
  return false;
}

void remember_timed(HINTERNET request) {
  for (HINTERNET& slot : g_timed_requests) {
    if (!slot) {
      slot = request;
      return;
    }
  }
}

void forget_timed(HINTERNET handle) {
  if (handle == g_timed) g_timed = nullptr;
  for (HINTERNET& slot : g_timed_requests) {
    if (slot == handle) slot = nullptr;
  }
}

enum CallState : LONG { kRunning, kFinished, kAbandoned };

struct Call {
  HINTERNET handle;   // the session (open) or the request (read)
  char* address;      // open: the address, owned by the call
  char* headers;      // open: extra header lines or null, owned by the call
  char* buffer;       // read: the call's own buffer
  DWORD size;
  DWORD done;
  BOOL ok;
  HINTERNET result;   // open: the request
  volatile LONG state;
};

void free_call(Call* call) {
  HeapFree(GetProcessHeap(), 0, call->address);
  HeapFree(GetProcessHeap(), 0, call->headers);
  HeapFree(GetProcessHeap(), 0, call->buffer);
  HeapFree(GetProcessHeap(), 0, call);
}

HINTERNET open_url(HINTERNET internet, const char* address, const char* headers) {
  return g_wininet.open_url(internet, address, headers, headers ? lstrlenA(headers) : 0,
                            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI, 0);
}

DWORD WINAPI run_call(LPVOID parameter) {
  Call* call = static_cast<Call*>(parameter);
  if (call->address) {
    call->result = open_url(call->handle, call->address, call->headers);
    call->ok = call->result != nullptr;
  } else {
    call->ok = g_wininet.read(call->handle, call->buffer, call->size, &call->done);
  }
  // The last touch of a call its caller still waits for.
  if (InterlockedCompareExchange(&call->state, kFinished, kRunning) == kAbandoned) {
    if (call->result) g_wininet.close(call->result);
    free_call(call);
  }
  return 0;
}

// Runs `call` on a helper thread until the timed session's deadline. True
// when it finished in time (the caller then owns and frees it); false when
// the caller gave up (the helper frees it).
bool run_until_deadline(Call* call) {
  DWORD now = GetTickCount();
  DWORD left = static_cast<LONG>(g_deadline - now) > 0 ? g_deadline - now : 0;
  HANDLE thread = CreateThread(nullptr, 0, run_call, call, 0, nullptr);
  if (!thread) {
    free_call(call);
    return false;
  }
  DWORD waited = WaitForSingleObject(thread, left);
  CloseHandle(thread);
  // Only the helper moves a running call to finished, so a call the caller
  // could not abandon has finished, perhaps just as time ran out, and its
  // results are whole.
  return waited != WAIT_TIMEOUT ||
         InterlockedCompareExchange(&call->state, kAbandoned, kRunning) != kRunning;
}

Call* new_call(HINTERNET handle, DWORD buffer_size) {
  Call* call = static_cast<Call*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Call)));
  if (!call) return nullptr;
  call->handle = handle;
  call->size = buffer_size;
  if (buffer_size) call->buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, buffer_size));
  if (buffer_size && !call->buffer) {
    free_call(call);
    return nullptr;
  }
  return call;
}

// A copy of `text` on the process heap; null when there is no room.
char* heap_copy(const char* text) {
  size_t bytes = lstrlenA(text) + 1;
  char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (copy) CopyMemory(copy, text, bytes);
  return copy;
}

HINTERNET timed_open_url(HINTERNET internet, const char* address, const char* headers) {
  Call* call = new_call(internet, 0);
  if (!call) return nullptr;
  call->address = heap_copy(address);
  if (headers) call->headers = heap_copy(headers);
  if (!call->address || (headers && !call->headers)) {
    free_call(call);
    return nullptr;
  }
  if (!run_until_deadline(call)) return nullptr;
  HINTERNET request = call->result;
  free_call(call);
  if (request) remember_timed(request);
  return request;
}

bool timed_read(HINTERNET request, void* buffer, unsigned size, unsigned* read) {
  Call* call = new_call(request, size);
  if (!call) return false;
  if (!run_until_deadline(call)) return false;
  bool ok = call->ok != 0;
  *read = call->done;
  CopyMemory(buffer, call->buffer, call->done);
  free_call(call);
  return ok;
}

}  // namespace

PlatHandle plat_internet_open(const char* agent, unsigned timeout_ms) {
  // Without WinINet there is no connection to be had.
  if (!resolve_wininet()) return nullptr;
  HINTERNET internet = g_wininet.open(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (internet && timeout_ms != 0) {
    // Requests made through the handle inherit its time-outs, where WinINet
    // keeps them.
    DWORD value = timeout_ms;
    g_wininet.set_option(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof value);
    g_wininet.set_option(internet, INTERNET_OPTION_SEND_TIMEOUT, &value, sizeof value);
    g_wininet.set_option(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, sizeof value);
    g_timed = internet;
    g_deadline = GetTickCount() + timeout_ms;
  }
  return internet;
}

PlatHandle plat_internet_open_url(PlatHandle internet, const char* address, const char* headers) {
  if (internet == g_timed) {
    return timed_open_url(static_cast<HINTERNET>(internet), address, headers);
  }
  return open_url(static_cast<HINTERNET>(internet), address, headers);
}

static bool query_number(PlatHandle request, DWORD query, unsigned* value) {
  DWORD number = 0;
  DWORD size = sizeof number;
  if (!g_wininet.query_info(static_cast<HINTERNET>(request), query | HTTP_QUERY_FLAG_NUMBER, &number,
                      &size, nullptr)) {
    return false;
  }
  *value = number;
  return true;
}

bool plat_http_content_length(PlatHandle request, uint64_t* length) {
  // Read as text: the number form holds 32 bits, and a file of 4 GiB or
  // more has a longer length.
  char text[32];
  DWORD bytes = sizeof text;
  if (!g_wininet.query_info(static_cast<HINTERNET>(request), HTTP_QUERY_CONTENT_LENGTH, text,
                            &bytes, nullptr) ||
      bytes == 0 || bytes >= sizeof text) {
    return false;
  }
  uint64_t number = 0;
  for (DWORD i = 0; i < bytes; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *length = number;
  return true;
}

bool plat_http_status(PlatHandle request, unsigned* status) {
  return query_number(request, HTTP_QUERY_STATUS_CODE, status);
}

bool plat_http_header(PlatHandle request, HttpHeader header, char* buffer, unsigned size) {
  static const DWORD kQueries[] = {HTTP_QUERY_ETAG, HTTP_QUERY_LAST_MODIFIED,
                                   HTTP_QUERY_CONTENT_RANGE};
  if (size == 0) return false;
  // A value that does not fit fails with ERROR_INSUFFICIENT_BUFFER: a cut
  // validator would name another file.
  DWORD bytes = size;
  if (!g_wininet.query_info(static_cast<HINTERNET>(request), kQueries[header], buffer, &bytes,
                            nullptr) ||
      bytes >= size) {
    buffer[0] = '\0';
    return false;
  }
  buffer[bytes] = '\0';
  return true;
}

bool plat_internet_read(PlatHandle request, void* buffer, unsigned size, unsigned* read) {
  if (is_timed(static_cast<HINTERNET>(request))) {
    return timed_read(static_cast<HINTERNET>(request), buffer, size, read);
  }
  DWORD done = 0;
  BOOL ok = g_wininet.read(static_cast<HINTERNET>(request), buffer, size, &done);
  *read = done;
  return ok != 0;
}

void plat_internet_close(PlatHandle handle) {
  forget_timed(static_cast<HINTERNET>(handle));
  g_wininet.close(static_cast<HINTERNET>(handle));
}

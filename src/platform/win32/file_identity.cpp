// The identity of a file over Win32: what a restore checks before it renames
// a file back, so it only ever moves the file the launcher moved.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/system_dlls.h"

namespace {

// FILE_ID_INFO, declared here so older headers build it too.
struct FileIdInfo {
  ULONGLONG volume_serial;
  BYTE file_id[16];
};
const int kFileIdInfoClass = 18;  // FileIdInfo

typedef BOOL(WINAPI* InformationByHandleEx)(HANDLE, int, LPVOID, DWORD);
typedef BOOL(WINAPI* VolumeInformationByHandle)(HANDLE, LPWSTR, DWORD, LPDWORD, LPDWORD,
                                                LPDWORD, LPWSTR, DWORD);

FARPROC kernel_function(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}

// FAT and exFAT derive a file's index from where its directory entry lies,
// so a rename gives it another one.
bool volume_keeps_index(HANDLE file) {
  VolumeInformationByHandle query =
      function_as<VolumeInformationByHandle>(kernel_function("GetVolumeInformationByHandleW"));
  WCHAR file_system[MAX_PATH + 1];
  if (!query || !query(file, nullptr, 0, nullptr, nullptr, nullptr, file_system, MAX_PATH + 1)) {
    return true;  // a system too old to say has NTFS or FAT; the index is the stronger proof
  }
  return !(file_system[0] == L'F' && file_system[1] == L'A' && file_system[2] == L'T') &&
         lstrcmpiW(file_system, L"exFAT") != 0;
}

void read_file_id(HANDLE file, FileIdentity* identity) {
  InformationByHandleEx query =
      function_as<InformationByHandleEx>(kernel_function("GetFileInformationByHandleEx"));
  FileIdInfo info;
  if (!query || !query(file, kFileIdInfoClass, &info, sizeof info)) return;
  uint64_t low = 0, high = 0;
  for (int i = 7; i >= 0; --i) low = (low << 8) | info.file_id[i];
  for (int i = 15; i >= 8; --i) high = (high << 8) | info.file_id[i];
  // Some systems answer with an empty id; the 64-bit index stays then.
  if (low == 0 && high == 0) return;
  identity->volume = static_cast<uint32_t>(info.volume_serial);
  identity->index_low = low;
  identity->index_high = high;
}

}  // namespace

bool plat_file_identity(const char* name, FileIdentity* identity) {
  // Attributes only, shared every way: another program's open file, the
  // game's archives among them, is still looked at, and nobody is kept
  // from anything meanwhile. Backup semantics open folders too.
  HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(file, &info) != 0;
  if (ok) {
    identity->volume = info.dwVolumeSerialNumber;
    identity->index_high = 0;
    identity->index_low = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->created = (static_cast<uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                        info.ftCreationTime.dwLowDateTime;
    read_file_id(file, identity);
    identity->index_kept = volume_keeps_index(file);
  }
  CloseHandle(file);
  return ok;
}

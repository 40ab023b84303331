// The folder's lock as Win32 holds it, shared by the file and process calls.
#pragma once

#include <windows.h>

// The handle plat_take_lock opened, or INVALID_HANDLE_VALUE when this
// process holds no lock.
HANDLE lock_handle();

// UTF-8 texts as the wide-character calls take them, on the process heap.
#pragma once

#include <windows.h>

// `text` (UTF-8) as UTF-16; null when it cannot be had. Free with free_wide.
WCHAR* widened(const char* text);
// The same with every line feed made CR LF, as edit boxes, the clipboard and
// consoles take lines.
WCHAR* wide_lines(const char* text);
void free_wide(WCHAR* text);

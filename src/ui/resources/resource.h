// Resource identifiers shared by the resource script and the dialogs.
#pragma once

#define IDD_SPLASH 101
#define IDB_SPLASH 103
#define IDI_PROGRAM 103
#define IDD_DOWNLOAD 104
#define IDD_REPORT 105
#define IDC_PROGRESS 1001
#define IDC_BYTE_COUNT 1002
#define IDC_REPORT_TEXT 1003
#define IDC_COPY 1004

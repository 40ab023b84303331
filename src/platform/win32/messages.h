// Private window messages between worker threads and the windows they report to.
#pragma once

#include <windows.h>

// wparam: the result the dialog ends with.
const UINT kMsgEndDialogRequest = WM_APP + 1;
// The job behind the splash has ended.
const UINT kMsgSplashJobEnded = WM_APP + 2;
// wparam: the percentage of the files' check done, to show on the splash.
const UINT kMsgSplashProgress = WM_APP + 3;

// Messages that the install job's worker thread posts to the wizard window,
// so that every effect of the job's callbacks happens on the UI thread in the
// order the callbacks were made (one thread's posts keep their order).
#pragma once

#include <windows.h>

inline constexpr UINT WM_INSTALL_PROGRESS = WM_APP + 1;  // wParam: overall percent
inline constexpr UINT WM_INSTALL_STATUS = WM_APP + 2;    // wParam: InstallStatus value (as int)

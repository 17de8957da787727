// The window toolkit of the installer's windows, in one include: windows
// built from the forms of the skin package, their paint manager and controls.
#pragma once

#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/control.h"
#include "toolkit/label.h"
#include "toolkit/notify.h"
#include "toolkit/paint_manager.h"
#include "toolkit/progress.h"
#include "toolkit/rich_edit.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/window_impl_base.h"
#include "toolkit/window_wnd.h"

// Text conversions of the toolkit: every text at its interface is UTF-8; the
// screen and the edit field are reached with the wide (UTF-16) functions, so
// accented letters show whatever the system's ANSI code page is. The
// conversions are the program's one set (system/text_conversion.h).
#pragma once

#include "system/text_conversion.h"

namespace toolkit {

using ::Utf8ToWide;
using ::WideToUtf8;

}  // namespace toolkit

#include "archive/system_time_zone.h"

#include <stdlib.h>
#include <time.h>

namespace SevenZip {

void UseTheSystemsTimeZone() {
  // "TZ=" removes the variable from the runtime's copy of the environment
  // and from the process's.
  if (getenv("TZ")) _putenv("TZ=");
  _tzset();
}

}  // namespace SevenZip

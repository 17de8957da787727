// The local time that ZIP entries' times are stored in is read in the
// system's time zone.
#pragma once

namespace SevenZip {

// libarchive turns an entry's DOS date and time (local time) into a time
// stamp with the C runtime's mktime, which takes the zone from the TZ
// variable when it is set: a variable of whoever started the installer
// would shift the times of every installed file. Removes TZ from the
// process's environment and makes the runtime read the zone again, from the
// system. Cheap; called before every archive is opened.
void UseTheSystemsTimeZone();

}  // namespace SevenZip

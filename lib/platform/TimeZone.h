// The local time zone of this process, for a database server that must
// store dates in the same local time the program writes itself.
#pragma once

#include <string>

namespace platform {

// The zone's name as the time zone database spells it ("Europe/Berlin"):
// from TZ when it is set (a POSIX rule such as "CET-1CEST" is returned as it
// stands; an empty TZ is "UTC"), else from the /etc/localtime link, else
// from /etc/timezone. "" when none tells.
std::string LocalTimeZoneName();

// The current offset from UTC as "+HH:MM" or "-HH:MM".
std::string LocalUtcOffset();

}  // namespace platform

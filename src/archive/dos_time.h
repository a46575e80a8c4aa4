#pragma once

#include <ctime>

namespace vesker {

// A zip entry's DOS date (high 16 bits) and time (low 16 bits) read as local time, as mktime
// reads it; -1 when mktime cannot.
std::time_t DosTimeToLocal(unsigned long dosDateTime);

}  // namespace vesker

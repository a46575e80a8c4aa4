#pragma once

#include <string>

#include "stats/device_info.h"

namespace vesker {

// Each builds its document and starts its post on a thread of its own, returning at once.
void SendLaunchStats(DeviceInfo info);
void SendSalesStats(DeviceInfo info);
void SendUpdateTrafficStats(DeviceInfo info);
// Posts the suite's usage-habit document unchanged.
void SendHabitStats(std::string payload);

}  // namespace vesker

#pragma once

#include <map>
#include <string>

#include "net/post_job.h"

namespace vesker {

// What the suite tells about the connected phone: key → value, each key once (the first
// value given wins). Read keys: "APPVER", "IMEI", "DEVICE".
using DeviceInfo = std::map<std::string, std::string>;

// Each builds its document and starts its post on a thread of its own, returning at once.
void SendLaunchStats(DeviceInfo info);
void SendSalesStats(DeviceInfo info);
void SendUpdateTrafficStats(DeviceInfo info);
// Posts the suite's usage-habit document unchanged.
void SendHabitStats(std::string payload);

}  // namespace vesker

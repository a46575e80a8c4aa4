#pragma once

#include <string>

#include "stats/device_info.h"

namespace vesker {

// What the suite's commands act on; handed to the socket server when it starts and called
// on the connection's thread, so an implementation hands work to its own thread itself.
class SuiteCommandTarget {
public:
    virtual ~SuiteCommandTarget() = default;
    // UPDATE: the suite asked for a check, mode "M" (manual) or "A" (automatic)…
    virtual void NotifyCheckRequested(const std::string& mode) = 0;
    // …and, after the pause, the check itself.
    virtual void StartUpdateCheck() = 0;
    // DEVICE_INFO and INIT: the statistics senders, given the suite's text as UTF-8.
    virtual void SendLaunchStats(DeviceInfo info) = 0;
    virtual void SendSalesStats(DeviceInfo info) = 0;
    virtual void SendUpdateTrafficStats(DeviceInfo info) = 0;
    virtual void SendHabitStats(std::string payload) = 0;
};

}  // namespace vesker

#pragma once

#include <string>

#include "stats/device_info.h"
#include "stats/json_poster.h"

namespace vesker {

struct StatsEndpoint;

// Builds the statistics documents and hands each, with its endpoint, to the poster it was
// made with. Each sender returns once its post has started; a reporter without a poster
// sends nothing. Safe to use from several threads at once.
class StatsReporter {
public:
    // `configuredSoftVersion` is config.xml's "softversion", for the update-traffic document.
    explicit StatsReporter(JsonPoster poster, std::string configuredSoftVersion = {});

    void SendLaunchStats(DeviceInfo info) const;
    void SendSalesStats(DeviceInfo info) const;
    void SendUpdateTrafficStats(DeviceInfo info) const;
    // Posts the suite's usage-habit document as it came, except that bytes of broken UTF-8
    // become U+FFFD (see MakeValidUtf8).
    void SendHabitStats(std::string payload) const;

private:
    void PostDocument(const StatsEndpoint& endpoint, const std::string& body) const;

    JsonPoster poster_;
    std::string configuredSoftVersion_;
};

}  // namespace vesker

#pragma once

#include <cstdint>
#include <string>

#include "net/post_transfer.h"
#include "stats/device_info.h"

namespace vesker {

// "times" counts seconds from 2000-02-01 00:00:00 UTC.
inline constexpr std::int64_t kStatsTimeBase = 949363200;

// The fields of each built document, in the order they are sent. A field taken from an
// optional DeviceInfo key is left out when the key is absent; a key with an empty value
// counts as present. The MAC address and OS text are probed afresh at each call.
KeyValueList LaunchFields(const DeviceInfo& info, std::int64_t secondsSinceEpoch);
KeyValueList SalesFields(const DeviceInfo& info);
KeyValueList UpdateTrafficFields(const DeviceInfo& info, const std::string& installedVersion);

}  // namespace vesker

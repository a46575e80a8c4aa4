#pragma once

#include <string>
#include <string_view>

#include "net/post_transfer.h"

namespace vesker {

// The updater's key at the data-collection service: the launch document's "appid" and,
// as it is, the launch post's Authorization value.
inline constexpr std::string_view kApplicationKey = "5d2e7a91c04b6f38a1e95c07d3b8f264";

// "host[:port]" of each service: the environment variable VESKER_DCS_HOST or
// VESKER_SUITE_HOST when set and not empty, otherwise the host the build was configured with.
// Read afresh at each call.
std::string DataCollectionHost();
std::string SuiteServiceHost();

// Where one document goes and the header lines (name, value) that go with it, in order.
struct StatsEndpoint {
    std::string url;
    KeyValueList headers;
};

StatsEndpoint LaunchEndpoint();
StatsEndpoint SalesEndpoint();
StatsEndpoint UpdateTrafficEndpoint();
StatsEndpoint HabitEndpoint();

}  // namespace vesker

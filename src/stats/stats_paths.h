/*
 * Fixed service paths, the launch one with its query, that stats_endpoints.cpp joins to a host.
 * kStatsPaths lists the four in launch, sales, update-traffic and habit order.
 */
#pragma once

#include <array>
#include <string_view>

namespace vesker {

// Paths (with query) of the four statistics services.
inline constexpr std::string_view kLaunchStatsPath = "/dcs/DataCollection?cmd=saveData";
inline constexpr std::string_view kSalesStatsPath = "/veskerservice/sales";
inline constexpr std::string_view kUpdateTrafficStatsPath = "/veskerservice/updatetraffic";
inline constexpr std::string_view kHabitStatsPath = "/veskerservice/plushabit";

inline constexpr std::array<std::string_view, 4> kStatsPaths = {kLaunchStatsPath, kSalesStatsPath,
                                                                kUpdateTrafficStatsPath, kHabitStatsPath};

}  // namespace vesker

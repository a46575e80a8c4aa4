/*
 * Builds the URL and header list for each statistics post by joining a service host with one of
 * the fixed paths. The host comes from an environment variable or, failing that, from the build's
 * default. The launch post goes to the data-collection host with Authorization and Accept headers
 * added. The other three go to the suite service host with only a JSON content type.
 */
#include "stats/stats_endpoints.h"

#include <cstdlib>

#include "stats/stats_paths.h"

namespace vesker {

namespace {

constexpr const char* kJsonType = "application/json";

std::string HostFromEnvironment(const char* variable, const char* configuredHost) {
    const char* host = std::getenv(variable);
    // An empty variable counts as unset, so VESKER_DCS_HOST set to nothing falls back to the
    // configured host.
    return host != nullptr && *host != '\0' ? host : configuredHost;
}

std::string HttpUrl(const std::string& host, std::string_view path) { return "http://" + host + std::string(path); }

StatsEndpoint SuiteServiceEndpoint(std::string_view path) {
    return {HttpUrl(SuiteServiceHost(), path), {{"Content-Type", kJsonType}}};
}

}  // namespace

std::string DataCollectionHost() { return HostFromEnvironment("VESKER_DCS_HOST", VESKER_DEFAULT_DCS_HOST); }

std::string SuiteServiceHost() { return HostFromEnvironment("VESKER_SUITE_HOST", VESKER_DEFAULT_SUITE_HOST); }

StatsEndpoint LaunchEndpoint() {
    return {HttpUrl(DataCollectionHost(), kLaunchStatsPath),
            {{"Content-Type", kJsonType}, {"Authorization", std::string(kApplicationKey)}, {"Accept", kJsonType}}};
}

StatsEndpoint SalesEndpoint() { return SuiteServiceEndpoint(kSalesStatsPath); }

StatsEndpoint UpdateTrafficEndpoint() { return SuiteServiceEndpoint(kUpdateTrafficStatsPath); }

StatsEndpoint HabitEndpoint() { return SuiteServiceEndpoint(kHabitStatsPath); }

}  // namespace vesker

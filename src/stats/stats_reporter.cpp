#include "stats/stats_reporter.h"

#include "stats/flat_json.h"
#include "stats/installed_version.h"
#include "stats/post_json_async.h"
#include "stats/stats_documents.h"
#include "stats/stats_endpoints.h"
#include "stats/stats_environment.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

void PostDocument(const StatsEndpoint& endpoint, const std::string& body) {
    PostJsonAsync(endpoint.url, endpoint.headers, body);
}

}  // namespace

void SendLaunchStats(DeviceInfo info) {
    std::int64_t now = CurrentStatsEnvironment().secondsSinceEpoch();
    PostDocument(LaunchEndpoint(), BuildFlatJson(LaunchFields(info, now)));
}

void SendSalesStats(DeviceInfo info) { PostDocument(SalesEndpoint(), BuildFlatJson(SalesFields(info))); }

void SendUpdateTrafficStats(DeviceInfo info) {
    std::string updaterFolder = WideToAnsi(CurrentStatsEnvironment().updaterFolder());
    PostDocument(UpdateTrafficEndpoint(), BuildFlatJson(UpdateTrafficFields(info, ResolveInstalledVersion(updaterFolder))));
}

void SendHabitStats(std::string payload) { PostDocument(HabitEndpoint(), payload); }

}  // namespace vesker

/*
 * Each Send method builds its document from the DeviceInfo and the environment, then hands it with
 * its endpoint to PostDocument. PostDocument passes it to the poster when there is one and ignores
 * the poster's result. The clock and the updater folder are read from CurrentStatsEnvironment at
 * each send, so an environment a test installs takes effect at the next call.
 */
#include "stats/stats_reporter.h"

#include "stats/flat_json.h"
#include "stats/installed_version.h"
#include "stats/stats_documents.h"
#include "stats/stats_endpoints.h"
#include "stats/stats_environment.h"
#include "util/text_codec.h"

namespace vesker {

StatsReporter::StatsReporter(JsonPoster poster, std::string configuredSoftVersion)
    : poster_(std::move(poster)), configuredSoftVersion_(std::move(configuredSoftVersion)) {}

void StatsReporter::SendLaunchStats(DeviceInfo info) const {
    std::int64_t now = CurrentStatsEnvironment().secondsSinceEpoch();
    PostDocument(LaunchEndpoint(), BuildFlatJson(LaunchFields(info, now)));
}

void StatsReporter::SendSalesStats(DeviceInfo info) const {
    PostDocument(SalesEndpoint(), BuildFlatJson(SalesFields(info)));
}

void StatsReporter::SendUpdateTrafficStats(DeviceInfo info) const {
    std::string updaterFolder = WideToAnsi(CurrentStatsEnvironment().updaterFolder());
    PostDocument(UpdateTrafficEndpoint(), BuildFlatJson(UpdateTrafficFields(info, ResolveInstalledVersion(updaterFolder, configuredSoftVersion_))));
}

// The habit payload is not rebuilt as flat JSON; only its bytes are made valid UTF-8.
void StatsReporter::SendHabitStats(std::string payload) const { PostDocument(HabitEndpoint(), MakeValidUtf8(payload)); }

void StatsReporter::PostDocument(const StatsEndpoint& endpoint, const std::string& body) const {
    if (poster_) poster_(endpoint.url, endpoint.headers, body);
}

}  // namespace vesker

/*
 * Picks the release and package to offer a checking client. SelectOffer walks every catalogue
 * release once and drops those off the client's channel, not newer than its installed version,
 * outside the target prefix, halted, or with no package for it. Each survivor may become `due`,
 * the newest the client qualifies for before rollout. Only those whose rollout takes the client
 * may become `release`. RolloutBucket gives a repeatable per-client, per-version place that the
 * rollout percentage is compared against.
 */
#include "service/release_selection.h"

#include <algorithm>

#include "signing/sha256_stream.h"
#include "util/version_order.h"

namespace vesker::service {

namespace {

constexpr std::uint64_t kBucketSteps = 1'000'000;  // percentages to four decimals

bool IsOnChannel(const CatalogueRelease& release, const std::string& channel) {
    return release.channels.empty() ||
           std::find(release.channels.begin(), release.channels.end(), channel) != release.channels.end();
}

bool TakesClient(const CatalogueRelease& release, const CheckFacts& facts) {
    // The bucket and the percentage are on the same 0 to 100 scale. A bucket of 12.3456 is taken
    // at a rollout of 12.35 but not at 12.3456, so a rollout of 0 takes no one who did not ask.
    return facts.interactive || RolloutBucket(facts.clientId, release.version) < release.rolloutPercent;
}

bool IsNewer(const CatalogueRelease& release, const CatalogueRelease* than) {
    return than == nullptr || IsNewerVersion(release.version, than->version);
}

}  // namespace

double RolloutBucket(const std::string& clientId, const std::string& version) {
    signing::Sha256Stream digest;
    digest.Update(clientId);
    digest.Update(std::string_view("\n", 1));
    digest.Update(version);
    const std::string hex = digest.HexDigest();
    // The first 15 hex digits (60 bits) always fit in an unsigned 64-bit value. For example, a
    // remainder of 123456 gives 12.3456.
    const std::uint64_t value = std::stoull(hex.substr(0, 15), nullptr, 16);
    return static_cast<double>(value % kBucketSteps) * 100.0 / static_cast<double>(kBucketSteps);
}

SelectedOffer SelectOffer(const Catalogue& catalogue, const CheckFacts& facts) {
    SelectedOffer chosen;
    for (const CatalogueRelease& release : catalogue.releases) {
        if (!IsOnChannel(release, facts.channel) || !IsNewerVersion(release.version, facts.installedVersion)) continue;
        if (release.version.rfind(facts.targetPrefix, 0) != 0 || release.halt) continue;
        const CataloguePackage* package = release.DifferentialFrom(facts.installedVersion);
        if (package == nullptr) package = release.FullPackage();
        if (package == nullptr) continue;
        // `due` ignores the rollout, so it records the newest release the client qualifies for
        // even when the rollout keeps that release back.
        if (IsNewer(release, chosen.due)) chosen.due = &release;
        // The newer-than test compares against the chosen release only, so a newer release the
        // rollout rejects does not stop an older one that takes the client. Among equal versions
        // the first in the catalogue stays, because the test is strict.
        if (IsNewer(release, chosen.release) && TakesClient(release, facts)) {
            chosen.release = &release;
            chosen.package = package;
        }
    }
    return chosen;
}

}  // namespace vesker::service

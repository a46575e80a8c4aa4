/*
 * Tests SelectOffer and RolloutBucket on small catalogues built in code. The cases cover which
 * release and package a client is offered given channels, halts, rollouts, a prefix and an
 * explicit request. They also cover which release it is due for regardless of rollout, and how the
 * per-client buckets behave as a rollout is raised. Offered reduces each selection to a short
 * string so whole tables of cases compare at once.
 */
#include "service/release_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesker::service {
namespace {

CataloguePackage Full(const std::string& file) {
    CataloguePackage package;
    package.fileName = file;
    return package;
}

// Adds fromVersion to a full package, which Offered then prints as "from" that version.
CataloguePackage Differential(const std::string& file, const std::string& from) {
    CataloguePackage package = Full(file);
    package.fromVersion = from;
    return package;
}

// Releases default to a 100 % rollout and carry one full package; an empty channel list stands for
// a release of no channel.
CatalogueRelease Release(const std::string& version, std::vector<std::string> channels, double rollout = 100) {
    CatalogueRelease release;
    release.version = version;
    release.channels = std::move(channels);
    release.rolloutPercent = rollout;
    release.packages = {Full("vesker-" + version + ".zip")};
    return release;
}

std::string Offered(const Catalogue& catalogue, const CheckFacts& facts) {
    const SelectedOffer offer = SelectOffer(catalogue, facts);
    // A null release means no offer, printed as nothing.
    if (offer.release == nullptr) return "nothing";
    return offer.release->version + " " + (offer.package->IsFull() ? "full" : "from " + offer.package->fromVersion);
}

TEST(ReleaseSelection, TheNewestReleaseOfTheChannelThatTakesTheClient) {
    Catalogue catalogue;
    catalogue.releases = {Release("3.1.0.0", {}), Release("3.2.0.0", {"stable", "beta"}), Release("3.3.0.0", {"beta"}),
                          Release("3.10.0.0", {"beta"}, 0), Release("3.2.5", {"stable"})};
    catalogue.releases[4].halt = ReleaseHalt{"installs fail", "2026-12-13T08:00:00Z"};
    catalogue.releases[1].packages.push_back(Differential("d.zip", "3.1.0.0"));
    struct Case {
        const char* name;
        CheckFacts facts;
        const char* offered;
    };
    const std::vector<Case> cases = {
        {"stable: the halted 3.2.5 is passed over", {"id", "3.0", "stable"}, "3.2.0.0 full"},
        {"beta: 3.10 is at 0 %", {"id", "3.0", "beta"}, "3.3.0.0 full"},
        {"a person asked: the rollout takes them", {"id", "3.0", "beta", true}, "3.10.0.0 full"},
        {"a person asked: a halt still holds", {"id", "3.0", "stable", true}, "3.2.0.0 full"},
        {"another channel: releases of no channel only", {"id", "3.0", "nightly"}, "3.1.0.0 full"},
        {"the differential package for exactly its version", {"id", "3.1.0.0", "stable"}, "3.2.0.0 from 3.1.0.0"},
        {"3.1 is 3.1.0.0 in order but not the same version", {"id", "3.1", "stable"}, "3.2.0.0 full"},
        {"up to date", {"id", "3.2.0.0", "stable"}, "nothing"},
        {"newer than everything", {"id", "9", "beta"}, "nothing"},
        {"within the administrator's prefix", {"id", "3.0", "beta", false, "3.2."}, "3.2.0.0 full"},
        {"nothing within the prefix", {"id", "3.0", "beta", false, "4."}, "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(Offered(catalogue, c.facts), c.offered) << c.name;
}

// The release a client is due for is the one it would get were every rollout at 100 %: what the
// field figures count as "checked" for a release.
TEST(ReleaseSelection, TheReleaseDueIsTheNewestBeforeTheRolloutsDecide) {
    Catalogue catalogue;
    catalogue.releases = {Release("3.2.0.0", {}), Release("3.3.0.0", {}, 0), Release("3.4.0.0", {}, 100)};
    catalogue.releases[2].halt = ReleaseHalt{"installs fail", "2026-12-13T08:00:00Z"};
    const struct {
        const char* installed;
        const char* due;
        const char* offered;
    } cases[] = {{"3.1", "3.3.0.0", "3.2.0.0"}, {"3.2.0.0", "3.3.0.0", "nothing"}, {"3.3.0.0", "nothing", "nothing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        const SelectedOffer offer = SelectOffer(catalogue, {"id", c.installed, "stable"});
        EXPECT_EQ(offer.due ? offer.due->version : "nothing", c.due);
        EXPECT_EQ(offer.release ? offer.release->version : "nothing", c.offered);
    }
}

TEST(ReleaseSelection, ARaisedRolloutOnlyAddsClientsAndMatchesItsPercentage) {
    Catalogue catalogue;
    catalogue.releases = {Release("3.2.0.0", {})};
    constexpr int kClients = 10'000;
    std::vector<bool> offeredBefore(kClients, false);
    // Percents only rise across the loop, so a client offered at one step must still be offered at
    // the next, and the share offered must fall within one point of the percent.
    for (const double percent : {0.5, 5.0, 12.5, 50.0, 99.0, 100.0}) {
        catalogue.releases[0].rolloutPercent = percent;
        int offered = 0;
        for (int i = 0; i < kClients; ++i) {
            const bool now = SelectOffer(catalogue, {"client-" + std::to_string(i), "3.1", "stable"}).release != nullptr;
            EXPECT_TRUE(now || !offeredBefore[i]) << "client " << i << " lost its offer at " << percent << " %";
            offeredBefore[i] = now;
            offered += now;
        }
        EXPECT_NEAR(offered * 100.0 / kClients, percent, 1.0) << percent << " %";
    }
    catalogue.releases[0].rolloutPercent = 0;
    // Even the lowest bucket gets nothing at 0 %.
    EXPECT_EQ(SelectOffer(catalogue, {"client-1", "3.1", "stable"}).release, nullptr) << "0 % offers nobody";
}

TEST(ReleaseSelection, BucketsAreStablePerClientAndDifferPerRelease) {
    // The same client and release always give the same bucket, and every bucket lies in [0, 100).
    EXPECT_EQ(RolloutBucket("a", "3.2"), RolloutBucket("a", "3.2"));
    int same = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = "client-" + std::to_string(i);
        const double bucket = RolloutBucket(id, "3.2");
        EXPECT_GE(bucket, 0.0);
        EXPECT_LT(bucket, 100.0);
        // Only the whole-number parts are compared, so buckets for 3.2 and 3.3 match when they
        // fall in the same unit interval.
        same += static_cast<int>(bucket) == static_cast<int>(RolloutBucket(id, "3.3"));
    }
    // Each release draws its own first clients: about one in a hundred share a whole-number bucket.
    EXPECT_LT(same, 50);
}

}  // namespace
}  // namespace vesker::service

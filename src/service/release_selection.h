#pragma once

#include <string>

#include "service/release_catalogue.h"

namespace vesker::service {

// What a check tells of the client that asked.
struct CheckFacts {
    std::string clientId;          // the check's unsignedid
    std::string installedVersion;  // softwareversion
    std::string channel;           // extendParam: the updater's branch
    bool interactive = false;      // a person asked (X-Vesker-Interactive: 1)
    std::string targetPrefix;      // the administrator's X-Vesker-Target-Prefix; empty: any
};

struct SelectedOffer {
    const CatalogueRelease* release = nullptr;  // null: nothing to offer
    const CataloguePackage* package = nullptr;
    // The newest release the client is due for before the rollouts decide (on its channel,
    // within its prefix, not halted, with a package for it); null: none.
    const CatalogueRelease* due = nullptr;
};

// The client's place in a release's rollout: a stable number in [0, 100) from a hash of its id
// and the version, so a client keeps its answer across checks and a raised percentage only
// adds clients.
double RolloutBucket(const std::string& clientId, const std::string& version);

// The newest release of the client's channel (a release of no channel is on every channel),
// newer than its installed version, within the target prefix, not halted, and whose rollout
// takes this client (a person who asked is taken whatever the percentage); its differential
// package for exactly the installed version when there is one, else its full package.
SelectedOffer SelectOffer(const Catalogue& catalogue, const CheckFacts& facts);

}  // namespace vesker::service

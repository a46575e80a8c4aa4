#pragma once

#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "update/zip_builder.h"

namespace vesker::test {

// A vendor's catalogue made by the real vesker-release in `scratch`: a key of its own, and
// release 3.2.0.0 as the zip of `items` at `rolloutPercent` (with the further `add` arguments of
// `moreToAdd`). Fails the running test when a step does not go through (check with
// ASSERT_NO_FATAL_FAILURE).
struct PublishedCatalogue {
    std::string folder;     // the catalogue, for vesker-update-server --releases
    std::string publicKey;  // the key's text, for the updater's publicKey
};
void PublishCatalogue(const ScratchFolder& scratch, const std::vector<ZipItem>& items, const std::string& rolloutPercent,
                      PublishedCatalogue& published, const std::vector<std::string>& moreToAdd = {});

}  // namespace vesker::test

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/field_store.h"

namespace vesker::service {

// When a release halts itself: once at least `minimum` outcomes of it came in since its last
// resume and the failed share (any outcome but "installed") reaches `failedPercent`.
struct HaltRule {
    double failedPercent = 5;
    std::uint64_t minimum = 50;
};

// "FAILURES%/MINIMUM", as --halt-when takes it ("5%/50", "2.5%/200"); none when it is not one:
// FAILURES from 0 (exclusive) to 100, MINIMUM a whole number from 1.
std::optional<HaltRule> ReadHaltRule(const std::string& text);

// Why the release must halt, with the figures; none while the tally stays within the rule.
std::optional<std::string> SelfHaltReason(const OutcomeTally& tally, const HaltRule& rule);

// Halts those of `versions` (releases whose outcomes just came in) that are live in the
// catalogue of `folder` and whose outcomes since their last resume reach the rule. Returns a
// line for each halt made, and for each that could not be written.
std::vector<std::string> HaltFailingReleases(const std::string& folder, FieldStore& store, const HaltRule& rule,
                                             const std::vector<std::string>& versions);

}  // namespace vesker::service

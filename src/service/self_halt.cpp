/*
 * Halts a release on its own when too many of its update outcomes failed. ReadHaltRule parses a
 * rule such as "5%/20". SelfHaltReason applies the rule to one release's tally of outcomes and
 * gives the halt text. HaltFailingReleases reads the catalogue once, tallies each named version
 * since its last resume, and halts those over the limit through ChangeCatalogue. Inside the lock
 * it checks again that the release is still live and has not been resumed, so it does not
 * overwrite a change made meanwhile.
 */
#include "service/self_halt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "service/catalogue_change.h"
#include "signing/offer_statement.h"

namespace vesker::service {

namespace {

template <typename Number>
bool ReadWhole(std::string_view text, Number& value) {
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number, so trailing characters or an empty field are refused.
    return !text.empty() && fault == std::errc() && end == text.data() + text.size();
}

// Halts `version` with `reason` under the catalogue's lock, unless it was halted or resumed
// since its outcomes were counted.
ChangeResult Halt(const std::string& folder, const std::string& version, const std::string& countedSince,
                  const std::string& reason, std::string& error) {
    return ChangeCatalogue(
        folder,
        [&](Catalogue& catalogue, std::string&) {
            CatalogueRelease* release = catalogue.Find(version);
            // Comparing resumedAt with the value the tally used makes sure a resume after the
            // count is not undone by an old tally. Returning false leaves the catalogue unwritten.
            if (release == nullptr || release->halt || release->resumedAt != countedSince) return false;
            release->halt = ReleaseHalt{reason, signing::UtcTimeText(static_cast<std::int64_t>(std::time(nullptr)))};
            return true;
        },
        error);
}

}  // namespace

std::optional<HaltRule> ReadHaltRule(const std::string& text) {
    const std::size_t mark = text.find("%/");
    if (mark == std::string::npos) return std::nullopt;
    HaltRule rule;
    const std::string_view percent(text.data(), mark);
    // Everything after "%/" is the minimum count. For example, "5%/20" gives a failedPercent of 5
    // and a minimum of 20.
    const std::string_view minimum(text.data() + mark + 2, text.size() - mark - 2);
    // The character lists reject signs, exponents and words such as "inf" that from_chars would
    // otherwise accept.
    if (percent.find_first_not_of("0123456789.") != std::string_view::npos || !ReadWhole(percent, rule.failedPercent) ||
        minimum.find_first_not_of("0123456789") != std::string_view::npos || !ReadWhole(minimum, rule.minimum))
        return std::nullopt;
    // The negated test also rejects a NaN percent. A minimum of 0 is refused, so a single failed
    // outcome cannot halt a release.
    if (!(rule.failedPercent > 0 && rule.failedPercent <= 100) || rule.minimum < 1) return std::nullopt;
    return rule;
}

std::optional<std::string> SelfHaltReason(const OutcomeTally& tally, const HaltRule& rule) {
    // The zero test prevents a division by zero when the rule was not made by ReadHaltRule.
    if (tally.total < rule.minimum || tally.total == 0) return std::nullopt;
    const double failedPercent = 100.0 * static_cast<double>(tally.failed) / static_cast<double>(tally.total);
    // The limit is inclusive. For example, 3 failures of 20 is 15 %, which is at or above a 5 %
    // limit, so the release is halted.
    if (failedPercent < rule.failedPercent) return std::nullopt;
    char reason[160];
    std::snprintf(reason, sizeof reason, "halted by the service: %llu of %llu updates failed (%.1f%%, the limit is %g%% of at least %llu)",
                  static_cast<unsigned long long>(tally.failed), static_cast<unsigned long long>(tally.total), failedPercent,
                  rule.failedPercent, static_cast<unsigned long long>(rule.minimum));
    return std::string(reason);
}

std::vector<std::string> HaltFailingReleases(const std::string& folder, FieldStore& store, const HaltRule& rule,
                                             const std::vector<std::string>& versions) {
    std::vector<std::string> lines;
    std::string error;
    const std::optional<Catalogue> catalogue = ReadCatalogue(folder, error);
    if (!catalogue) return {"cannot read the catalogue to halt a release: " + error};
    for (const std::string& version : versions) {
        const CatalogueRelease* release = catalogue->Find(version);
        // An unknown or already halted release needs no tally.
        if (release == nullptr || release->halt) continue;
        // Counting from resumedAt keeps failures from before the last resume from halting the
        // release again.
        const std::optional<std::string> reason = SelfHaltReason(store.Tally(version, release->resumedAt), rule);
        if (!reason) continue;
        // `error` is shared across versions, so only the NotWritten message reads it.
        switch (Halt(folder, version, release->resumedAt, *reason, error)) {
        case ChangeResult::Made: lines.push_back(version + " " + *reason); break;
        case ChangeResult::NotWritten: lines.push_back("cannot halt " + version + ": " + error); break;
        case ChangeResult::Refused: break;  // halted or resumed meanwhile
        }
    }
    return lines;
}

}  // namespace vesker::service

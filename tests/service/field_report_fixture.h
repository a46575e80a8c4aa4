/*
 * Builds a small field report and release catalogue for tests. HTML markup and script are placed
 * in a release version, a failure reason, a halt reason and a channel name, so tests can check
 * what output built from them does with such text.
 */
#pragma once

#include "service/field_store.h"
#include "service/release_catalogue.h"

namespace vesker::service::test {

// Each of these texts carries HTML tags or script.
inline constexpr const char* kHostileVersion = "<script>alert(1)</script>";
inline constexpr const char* kHostileReason = "<b onclick=x>post</b>";
inline constexpr const char* kHostileHalt = "<img src=x onerror=alert(2)>";
inline constexpr const char* kHostileChannel = "\"><script>alert(3)</script>";

// Four days of a small field: 3.1.0.0 in place, 3.2.0.0 rolling out from day 2, and a release
// whose version (and one failure reason) came from a hostile source.
inline FieldReport SmallFieldReport() {
    FieldReport report;
    report.firstDay = "2026-11-29";
    report.lastDay = "2026-12-02";
    // The rolling release's failure reasons count 3 and 1.
    ReleaseFigures rolling{"3.2.0.0", 10, 6, 4, {{"download", 3}, {"install", 1}}};
    ReleaseFigures hostile{kHostileVersion, 2, 1, 0, {{kHostileReason, 2}}};
    report.releases = {hostile, rolling};
    // Each day's counts total 10, and each fraction is its count over that total: 7, 2 and 1 give
    // 0.7, 0.2 and 0.1.
    report.days = {
        {"2026-11-29", "3.1.0.0", 10, 1.0, -1},
        {"2026-11-30", "3.1.0.0", 9, 0.9, -1},   {"2026-11-30", "3.2.0.0", 1, 0.1, 10},
        {"2026-12-01", "3.1.0.0", 7, 0.7, -1},   {"2026-12-01", "3.2.0.0", 2, 0.2, 25},
        {"2026-12-01", kHostileVersion, 1, 0.1, 5},
        {"2026-12-02", "3.1.0.0", 6, 0.6, -1},   {"2026-12-02", "3.2.0.0", 4, 0.4, 50},
    };
    return report;
}

inline Catalogue SmallCatalogue() {
    Catalogue catalogue;
    CatalogueRelease rolling;
    rolling.version = "3.2.0.0";
    rolling.channels = {"stable", kHostileChannel};
    rolling.rolloutPercent = 50;
    CatalogueRelease halted;
    halted.version = "3.3.0.0";
    halted.rolloutPercent = 12.5;
    // The halted release has a rollout of 12.5 and no channels set.
    halted.halt = ReleaseHalt{kHostileHalt, "2026-12-02T08:00:00Z"};
    catalogue.releases = {rolling, halted};
    return catalogue;
}

}  // namespace vesker::service::test

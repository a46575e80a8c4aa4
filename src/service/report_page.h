#pragma once

#include <string>

#include "service/field_store.h"
#include "service/release_catalogue.h"

namespace vesker::service {

// The vendor's page of the field report: one self-contained HTML document (inline CSS and SVG, no
// script, nothing fetched). It shows the catalogue's releases as they stand (rollout, halts), the
// table of each release's figures, and three plots over the report's days: clients per version
// (svg#adoption), failed outcomes by reason per release (svg#failures), and per release of the
// catalogue or that clients were due for, its rollout beside its installed share (svg#rollout-1,
// -2, ... in the order of the report's releases). Versions and reasons beyond the few that weigh
// the most are drawn together, so that texts from the field cannot flood a plot.
// Every text from the report or the catalogue is escaped.
std::string ReportPage(const FieldReport& report, const Catalogue& catalogue);

}  // namespace vesker::service

#pragma once

#include <cstdint>
#include <string>

#include "service/field_store.h"

namespace vesker::service {

// Whether nothing came back from the field in the report's days.
bool IsEmptyReport(const FieldReport& report);
// The failed outcomes of a release, all reasons together.
std::uint64_t FailedCount(const ReleaseFigures& figures);
// Its failures by reason, the most frequent first: "download 3, install 1"; empty when none.
std::string FailureReasons(const ReleaseFigures& figures);

// A plain text table of each release's figures over the report's days: version, clients that were
// due for it, offered it, installed it, and failed (total, then by reason). Texts from the field
// are shown without control characters.
std::string ReportText(const FieldReport& report);

}  // namespace vesker::service

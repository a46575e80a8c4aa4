// The outcome documents updaters post to the update service: whatever the body, the reader
// gives a whole outcome within its limits or a reason, never a fault.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "service/outcome_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker::service;
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<ReportedOutcome> read = ReadOutcomeDocument(body, error);
    FUZZ_CHECK(read.has_value() == error.empty());
    if (!read) return 0;
    FUZZ_CHECK(read->clientId.size() <= 256);
    FUZZ_CHECK(!read->row.outcome.empty() && read->row.outcome.size() <= 32);
    FUZZ_CHECK(read->row.stageSeconds.size() <= 16);
    for (const auto& [stage, seconds] : read->row.stageSeconds) FUZZ_CHECK(!stage.empty() && std::isfinite(seconds) && seconds >= 0);
    return 0;
}

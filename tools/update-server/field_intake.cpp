/*
 * Records what the field reports: check rows and posted outcome rows get a hashed client id and a
 * UTC day or time, and go to a FieldRecorder. After each flush, failing releases are halted in the
 * catalogue and old rows are removed, at most once every 24 hours.
 */
#include "field_intake.h"

#include <httplib.h>

#include <cstdio>
#include <ctime>

#include "service/field_rows.h"
#include "service/outcome_document.h"

namespace vesker {

namespace {

constexpr auto kRemovalPeriod = std::chrono::hours(24);

std::string DayBefore(int days) {
    // DayBefore(90) gives the UTC day of the moment exactly 90 times 24 hours before now.
    return service::DayOf(UtcMoment(std::chrono::system_clock::now() - std::chrono::hours(24) * days));
}

}  // namespace

std::string UtcMoment(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    // The formatted text is 20 characters plus the terminator, which fits in 32.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

FieldIntake::FieldIntake(service::FieldStorage storage, FieldSettings settings)
    : storage_(std::move(storage)), settings_(std::move(settings)), nextRemoval_(std::chrono::steady_clock::now()) {
    RemoveOldRowsWhenDue();
    recorder_ = std::make_unique<service::FieldRecorder>(
        *storage_.store, settings_.flushEvery, [this](const std::vector<std::string>& versions) { OnFlushed(versions); });
}

// The recorder is stopped in the destructor body, which runs while storage_ and settings_ still
// exist for its flush callback.
FieldIntake::~FieldIntake() { recorder_->Stop(); }

void FieldIntake::OnCheckAnswered(const service::CheckFacts& facts, const service::SelectedOffer& chosen) {
    service::CheckRow row;
    row.day = service::DayOf(UtcMoment(std::chrono::system_clock::now()));
    row.client = storage_.clientKey.Hash(facts.clientId);
    row.installedVersion = facts.installedVersion;
    row.channel = facts.channel;
    // Candidate and offered version are filled independently, each only when the selection holds
    // one.
    if (chosen.due) {
        row.candidate = chosen.due->version;
        row.candidateRollout = chosen.due->rolloutPercent;
    }
    if (chosen.release) row.offered = chosen.release->version;
    recorder_->AddCheck(std::move(row));
}

void FieldIntake::AcceptOutcome(const httplib::Request& request, httplib::Response& response) {
    std::string error;
    std::optional<service::ReportedOutcome> reported = service::ReadOutcomeDocument(request.body, error);
    if (!reported) {
        response.status = 400;
        response.set_content("not an outcome document: " + error + "\n", "text/plain");
        return;
    }
    service::OutcomeRow row = std::move(reported->row);
    row.client = storage_.clientKey.Hash(reported->clientId);
    // receivedAt is the server's time of receipt, not anything the updater claims.
    row.receivedAt = UtcMoment(std::chrono::system_clock::now());
    recorder_->AddOutcome(std::move(row));
    // 204 means the row was handed to the recorder, which writes to the store in batches.
    response.status = 204;
}

void FieldIntake::OnFlushed(const std::vector<std::string>& versions) {
    for (const std::string& line :
         service::HaltFailingReleases(settings_.catalogueFolder, *storage_.store, settings_.haltRule, versions))
        std::fprintf(stderr, "vesker-update-server: %s\n", line.c_str());
    RemoveOldRowsWhenDue();
}

void FieldIntake::RemoveOldRowsWhenDue() {
    if (std::chrono::steady_clock::now() < nextRemoval_) return;
    // The next time is set before trying, so a failed removal also waits a full day.
    nextRemoval_ = std::chrono::steady_clock::now() + kRemovalPeriod;
    std::string error;
    if (!storage_.store->RemoveBefore(DayBefore(settings_.keepDays), error))
        std::fprintf(stderr, "vesker-update-server: cannot remove old field rows: %s\n", error.c_str());
}

}  // namespace vesker

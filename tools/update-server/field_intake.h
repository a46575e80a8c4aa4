#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/field_recorder.h"
#include "service/field_store_open.h"
#include "service/release_selection.h"
#include "service/self_halt.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

// How the service keeps what comes back from the field.
struct FieldSettings {
    std::string catalogueFolder;
    service::HaltRule haltRule;
    int keepDays = 90;
    std::chrono::milliseconds flushEvery = std::chrono::seconds(2);
};

// What the service learns from the field: each check it answered and each update outcome an
// updater posts, with client ids turned into their keyed hash, written to the store in batches.
// After outcomes land, a release whose updates fail beyond the halt rule is halted in the
// catalogue. Rows older than the kept days are removed at start and, after that, at most once a
// day as outcomes land.
class FieldIntake {
public:
    FieldIntake(service::FieldStorage storage, FieldSettings settings);
    ~FieldIntake();
    FieldIntake(const FieldIntake&) = delete;
    FieldIntake& operator=(const FieldIntake&) = delete;

    void OnCheckAnswered(const service::CheckFacts& facts, const service::SelectedOffer& chosen);
    // POST /report: 204 for an outcome taken in; 400 for a body that is not an outcome document.
    void AcceptOutcome(const httplib::Request& request, httplib::Response& response);

    service::FieldStore& Store() { return *storage_.store; }

private:
    void OnFlushed(const std::vector<std::string>& versions);
    void RemoveOldRowsWhenDue();

    service::FieldStorage storage_;
    const FieldSettings settings_;
    std::chrono::steady_clock::time_point nextRemoval_;  // on the recorder's thread only
    std::unique_ptr<service::FieldRecorder> recorder_;   // last: it stops before the store goes
};

// The UTC moment `when`, written YYYY-MM-DDTHH:MM:SSZ.
std::string UtcMoment(std::chrono::system_clock::time_point when);

}  // namespace vesker

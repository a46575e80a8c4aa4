#pragma once

#include <memory>
#include <string>

#include "net/transfer_settings.h"
#include "update/outcome_queue.h"

namespace vesker {

// Posts outcome reports to the configured address (POST, application/json), each on a worker
// thread of its own, and never waits for the answer. A report is kept in the queue before it is
// posted and removed once the service took it (a 2xx answer), so one that cannot be sent, or
// whose post the end of the process cut short, waits for a later start (SendKept).
// A sender without address sends and keeps nothing.
class OutcomeSender {
public:
    OutcomeSender(std::string reportUrl, std::string queueFile, TransferSettings transfer);
    // Waits, a short while at most, until each report handed over is kept on disk: the process
    // may end next. Posts under way go on, or end with the process.
    ~OutcomeSender();
    OutcomeSender(const OutcomeSender&) = delete;
    OutcomeSender& operator=(const OutcomeSender&) = delete;

    bool Enabled() const;
    // Keeps and posts one report document (OutcomeDocument).
    void Send(std::string document);
    // Posts each report kept by earlier runs, oldest first; those the service took are removed.
    void SendKept();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vesker

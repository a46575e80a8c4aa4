// What the vendor vouched for: the offer's signed statement, checked as the answer arrives, and
// the downloaded package checked against the offer on a worker, in one read of the file.
#include <ctime>
#include <string>

#include "platform/trace.h"
#include "platform/traced_text.h"
#include "update/offer_statement_check.h"
#include "update/page_names.h"
#include "update/update_workflow.h"
#include "util/thread_start.h"

namespace vesker {

namespace {

void PackageCheckWorker(const std::string& packageFile, const PackageExpectations& expected,
                        const WorkflowHandle& handle) {
    handle.Deliver(PackageChecked{CheckPackage(packageFile, expected)});
}

}  // namespace

bool UpdateWorkflow::OfferIsVouchedFor(const Offer& offer) {
    statement_.reset();
    if (!vendorKeys_.configured) return true;
    if (vendorKeys_.damaged) {
        platform::Trace("#Dudu#offer statement refused (signed): the configured publicKey is no key");
        Fail(FailureReason::Signature);
        return false;
    }
    StatementContext context;
    localProfile_.GetSoftVersion(context.installedVersion);
    context.now = static_cast<std::int64_t>(std::time(nullptr));
    StatementVerdict verdict = CheckOfferStatement(offer, vendorKeys_.keys, context);
    if (!verdict.statement) {
        platform::Trace(std::string("#Dudu#offer statement refused (") + verdict.rule +
                        "): " + platform::TracedText(verdict.why) + (verdict.keyId.empty() ? "" : "; key " + verdict.keyId));
        Fail(FailureReason::Signature);
        return false;
    }
    platform::Trace("#Dudu#offer statement holds: version " + platform::TracedText(verdict.statement->version) +
                    ", key " + verdict.keyId + ", expires " + signing::UtcTimeText(verdict.statement->expires));
    statement_ = std::move(verdict.statement);
    return true;
}

// The package's checks, off the main loop: a large package takes a while to read.
void UpdateWorkflow::StartPackageCheck() {
    attempt_.Begin(AttemptStage::Verify);
    PackageExpectations expected;
    expected.md5 = offer_->md5;
    if (vendorKeys_.configured) {
        expected.keys = vendorKeys_.keys;
        expected.signature = offer_->signature;
        expected.statement = statement_;
    }
    if (!StartThread([packageFile = packageFile_, expected = std::move(expected), handle = Handle()] {
            PackageCheckWorker(packageFile, expected, handle);
        })) {
        platform::Trace("#Dudu#package check failed: no thread for it");
        OnPackageChecked({PackageVerdict::Outcome::Unreadable, "no thread to read it"});
    }
}

}  // namespace vesker

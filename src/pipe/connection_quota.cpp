#include "pipe/connection_quota.h"

#include <utility>

namespace vesker {

ConnectionQuota::Ticket::~Ticket() { GiveBack(); }

ConnectionQuota::Ticket::Ticket(Ticket&& other) noexcept : served_(std::move(other.served_)) {}

ConnectionQuota::Ticket& ConnectionQuota::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        GiveBack();
        served_ = std::move(other.served_);
    }
    return *this;
}

void ConnectionQuota::Ticket::GiveBack() {
    if (served_) served_->fetch_sub(1);
    served_.reset();
}

ConnectionQuota::Ticket ConnectionQuota::TakePlace() {
    std::size_t served = served_->load();
    do {
        if (served >= most_) return {};
    } while (!served_->compare_exchange_weak(served, served + 1));
    return Ticket(served_);
}

}  // namespace vesker

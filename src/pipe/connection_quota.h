#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace vesker {

// How many connections are served at once, up to a bound. A place is taken before a client
// is handed to its thread and given back when the ticket goes, on whatever thread that is.
class ConnectionQuota {
public:
    // Gives its place back when it goes; an empty ticket holds none.
    class Ticket {
    public:
        Ticket() = default;
        ~Ticket();
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        bool HoldsPlace() const { return served_ != nullptr; }

    private:
        friend class ConnectionQuota;
        explicit Ticket(std::shared_ptr<std::atomic<std::size_t>> served) : served_(std::move(served)) {}
        void GiveBack();

        std::shared_ptr<std::atomic<std::size_t>> served_;
    };

    explicit ConnectionQuota(std::size_t most) : most_(most) {}

    // A ticket holding a place; an empty one when all `most` places are taken.
    Ticket TakePlace();

private:
    std::size_t most_;
    // Shared with the tickets, which may outlive the quota.
    std::shared_ptr<std::atomic<std::size_t>> served_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace vesker

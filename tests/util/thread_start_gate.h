#pragma once

#include <atomic>
#include <memory>

#include "util/thread_start.h"

namespace vesker::test {

// Makes StartThread fail, as it does when the system refuses a new thread, for as long as the
// object lives: every start is refused, except as many as Allow lets through.
class RefusedThreadStarts {
public:
    RefusedThreadStarts() {
        SetThreadStartGate([counts = counts_] {
            if (counts->allowed.fetch_sub(1) > 0) return true;
            counts->allowed.fetch_add(1);
            counts->refused.fetch_add(1);
            return false;
        });
    }
    ~RefusedThreadStarts() { SetThreadStartGate(nullptr); }
    RefusedThreadStarts(const RefusedThreadStarts&) = delete;
    RefusedThreadStarts& operator=(const RefusedThreadStarts&) = delete;

    // Lets the next `count` starts through; later ones are refused again.
    void Allow(int count) { counts_->allowed = count; }
    // How many starts were refused so far.
    int Refused() const { return counts_->refused; }

private:
    struct Counts {
        std::atomic<int> allowed{0};
        std::atomic<int> refused{0};
    };
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

}  // namespace vesker::test

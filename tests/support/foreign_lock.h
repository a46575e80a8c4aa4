#pragma once

#include <sys/types.h>

#include <string>

namespace vesker::test {

// A record lock is never in the way of its own process, so a test that takes one needs
// another process to see it as others do. These are forked children of the test that use
// nothing but system calls.

// The id of the process that holds a write lock on the file `path`, as a child process is told
// by the kernel; 0 when nobody does (or there is no such file).
pid_t LockHolderSeenFromAnotherProcess(const std::string& path);

// A child process that holds the write lock on the file `path` (made when missing) until it is
// killed, and counts the requests to come forward (SIGUSR1) it receives.
class ForeignLockHolder {
public:
    // Throws std::runtime_error when the child cannot take the lock.
    explicit ForeignLockHolder(const std::string& path);
    // Kills the child when it still lives.
    ~ForeignLockHolder();
    ForeignLockHolder(const ForeignLockHolder&) = delete;
    ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;

    pid_t Pid() const { return pid_; }
    // Ends the child as a crash would (SIGKILL) and waits for its end.
    void Kill();
    // The requests to come forward it has received so far.
    int ComeForwardRequests();

private:
    pid_t pid_ = -1;
    int requests_ = -1;  // read end: one byte per request
    int received_ = 0;
};

}  // namespace vesker::test

/*
 * Forks children that take or inspect fcntl record locks and report back through pipes made with
 * O_CLOEXEC. LockHolderSeenFromAnotherProcess forks a one-shot child that asks F_GETLK and writes
 * the holder's pid. ForeignLockHolder keeps a child holding a write lock; the child turns each
 * SIGUSR1 it takes into one byte on a pipe, which ComeForwardRequests drains without blocking.
 */
#include "support/foreign_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vesker::test {

namespace {

// Zeroed l_start and l_len cover the whole file, however long it grows.
struct flock WholeFile(short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    return region;
}

// Reads exactly `size` bytes; false at the end of the pipe or on an error.
bool ReadAll(int descriptor, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(descriptor, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void WaitForChild(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

pid_t LockHolderSeenFromAnotherProcess(const std::string& path) {
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("no fork");
    if (child == 0) {
        pid_t holder = 0;
        const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock region = WholeFile(F_WRLCK);
        if (descriptor >= 0 && fcntl(descriptor, F_GETLK, &region) == 0 && region.l_type != F_UNLCK)
            holder = region.l_pid;
        // _exit skips the atexit handlers and stdio flushes inherited from the test process; the
        // pipe carries the holder's pid, or 0 when the file is missing or unlocked.
        _exit(write(answer[1], &holder, sizeof holder) == sizeof holder ? 0 : 1);
    }
    // Closing the parent's write end lets ReadAll see the end of the pipe if the child dies
    // without writing.
    close(answer[1]);
    pid_t holder = 0;
    const bool answered = ReadAll(answer[0], &holder, sizeof holder);
    close(answer[0]);
    WaitForChild(child);
    if (!answered) throw std::runtime_error("the child did not answer");
    return holder;
}

ForeignLockHolder::ForeignLockHolder(const std::string& path) {
    int ready[2];
    int requests[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(requests, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("no fork");
    if (pid_ == 0) {
        // Requests are taken one by one below instead of ending the child.
        sigset_t comeForward;
        sigemptyset(&comeForward);
        sigaddset(&comeForward, SIGUSR1);
        // Blocked before anything else, so a SIGUSR1 arriving early stays pending instead of
        // ending the child; pending signals of one kind merge, so several sent before one sigwait
        // count once.
        sigprocmask(SIG_BLOCK, &comeForward, nullptr);
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock region = WholeFile(F_WRLCK);
        const char taken = descriptor >= 0 && fcntl(descriptor, F_SETLK, &region) == 0 ? 1 : 0;
        if (write(ready[1], &taken, 1) != 1 || taken == 0) _exit(1);
        for (;;) {
            int number = 0;
            if (sigwait(&comeForward, &number) == 0 && write(requests[1], "r", 1) != 1) _exit(1);
        }
    }
    close(ready[1]);
    close(requests[1]);
    requests_ = requests[0];
    // Non-blocking, so ComeForwardRequests reads what has arrived and returns at once.
    fcntl(requests_, F_SETFL, O_NONBLOCK);
    char taken = 0;
    const bool answered = ReadAll(ready[0], &taken, 1);
    close(ready[0]);
    if (!answered || taken != 1) {
        Kill();
        close(requests_);
        throw std::runtime_error("the child could not take the lock of " + path);
    }
}

ForeignLockHolder::~ForeignLockHolder() {
    Kill();
    close(requests_);
}

void ForeignLockHolder::Kill() {
    // A second call, or the destructor after Kill, does nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    WaitForChild(pid_);
    pid_ = -1;
}

int ForeignLockHolder::ComeForwardRequests() {
    char bytes[64];
    ssize_t got = 0;
    while ((got = read(requests_, bytes, sizeof bytes)) > 0) received_ += static_cast<int>(got);
    return received_;
}

}  // namespace vesker::test

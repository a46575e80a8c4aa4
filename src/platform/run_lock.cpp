#include "platform/run_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

namespace vesker::platform {

namespace {

// The request to come forward. Its default action ends a process, so it is sent only to a
// lock's holder, which watches for it from before it can take the lock until it ends.
constexpr int kComeForwardSignal = SIGUSR1;

struct flock WholeFile(short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0;  // to the end, however long the file grows
    return region;
}

gboolean OnComeForwardSignal(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_CONTINUE;
}

}  // namespace

RunLock::~RunLock() {
    if (descriptor_ >= 0) close(descriptor_);  // drops the lock when it is held
}

bool RunLock::Take() {
    if (held_) return true;
    if (descriptor_ < 0) {
        descriptor_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor_ < 0) return false;
    }
    struct flock region = WholeFile(F_WRLCK);
    held_ = fcntl(descriptor_, F_SETLK, &region) == 0;
    return held_;
}

bool RunLock::TakeWaiting() {
    if (held_) return true;
    if (descriptor_ < 0) {
        descriptor_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor_ < 0) return false;
    }
    struct flock region = WholeFile(F_WRLCK);
    int result;
    do {
        result = fcntl(descriptor_, F_SETLKW, &region);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
    return held_;
}

void RunLock::Release() {
    if (!held_) return;
    struct flock region = WholeFile(F_UNLCK);
    fcntl(descriptor_, F_SETLK, &region);
    held_ = false;
}

int RunLock::OtherHolder() const {
    // This process's own lock is never reported: a record lock does not conflict with its owner.
    int descriptor = descriptor_;
    if (descriptor < 0) {
        // Nothing is held here, so closing this descriptor again drops nothing.
        descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return 0;
    }
    struct flock region = WholeFile(F_WRLCK);
    const bool asked = fcntl(descriptor, F_GETLK, &region) == 0;
    if (descriptor != descriptor_) close(descriptor);
    if (!asked || region.l_type == F_UNLCK) return 0;
    return region.l_pid > 0 ? static_cast<int>(region.l_pid) : -1;
}

bool AskToComeForward(int processId) { return processId > 0 && kill(processId, kComeForwardSignal) == 0; }

ComeForwardWatch::ComeForwardWatch(std::function<void()> onAsked)
    : onAsked_(std::make_unique<std::function<void()>>(std::move(onAsked))) {
    source_ = g_unix_signal_add(kComeForwardSignal, OnComeForwardSignal, onAsked_.get());
}

ComeForwardWatch::~ComeForwardWatch() {
    if (source_ != 0) g_source_remove(source_);
    // GLib gives the signal its default action back, which would end this process.
    signal(kComeForwardSignal, SIG_IGN);
}

}  // namespace vesker::platform

#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vesker::platform {

// An advisory lock on one file (a POSIX record lock over the whole file) that one process at a
// time holds. The kernel drops it when its holder ends in any way, a crash included, so a dead
// holder never blocks anyone; processes the holder starts do not inherit it. The file is made
// (mode 0600) when the lock is first taken and never removed.
//
// Record locks belong to the process: closing any descriptor of the file drops the process's
// lock. The holder must therefore reach the file through this one object only.
class RunLock {
public:
    explicit RunLock(std::string path) : path_(std::move(path)) {}
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock without waiting; true when this process holds it now (also when it held
    // it already). False when another process holds it, or the file cannot be made or written.
    bool Take();
    // Takes the lock, waiting for another holder to give it back; false when the file cannot be
    // made or locked at all.
    bool TakeWaiting();
    // Gives the lock back; nothing when it is not held.
    void Release();
    bool IsHeld() const { return held_; }
    // The id of another process that holds the lock, as the kernel tells it; 0 when none does
    // (no file either), -1 when one does that cannot be named (in another process namespace).
    int OtherHolder() const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int descriptor_ = -1;  // open for reading and writing once Take opened it
    bool held_ = false;
};

// Asks the process `processId` (a lock's holder, see RunLock::OtherHolder) to bring its window
// forward, with the signal a ComeForwardWatch waits for. False when it cannot be sent.
bool AskToComeForward(int processId);

// While it lives, `onAsked` runs on the main loop each time another process asks this one to
// come forward (AskToComeForward). One watch at a time in a process. Once it is gone, such a
// request is ignored instead of ending the process.
class ComeForwardWatch {
public:
    explicit ComeForwardWatch(std::function<void()> onAsked);
    ~ComeForwardWatch();
    ComeForwardWatch(const ComeForwardWatch&) = delete;
    ComeForwardWatch& operator=(const ComeForwardWatch&) = delete;

private:
    std::unique_ptr<std::function<void()>> onAsked_;
    unsigned source_ = 0;
};

}  // namespace vesker::platform

/*
 * Polls once a second whether the folder still has the identity recorded at Start. On the first
 * mismatch it traces the folder, stops its timer and calls onGone_. Start calls Stop first, so
 * starting again replaces the running timer.
 */
#include "app/copy_folder_watch.h"

#include "platform/main_loop.h"
#include "platform/trace.h"
#include "platform/traced_text.h"

namespace vesker {

namespace {

constexpr unsigned kLookPeriodMs = 1000;

}  // namespace

void CopyFolderWatch::Start(const std::string& folder, std::function<void()> onGone) {
    Stop();
    folder_ = folder;
    identity_ = platform::IdentifyFolder(folder);
    onGone_ = std::move(onGone);
    timer_ = platform::AddRepeatingTimer(kLookPeriodMs, [this] { Look(); });
}

void CopyFolderWatch::Stop() {
    if (timer_ != 0) platform::RemoveTimer(timer_);
    timer_ = 0;
}

void CopyFolderWatch::Look() {
    if (platform::IdentifyFolder(folder_) == identity_) return;
    platform::Trace("#Dudu#the folder this copy runs from is gone: " + platform::TracedText(folder_));
    // Stopping before calling onGone_ means no later tick can call it a second time.
    Stop();
    if (onGone_) onGone_();
}

}  // namespace vesker

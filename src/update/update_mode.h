#pragma once

#include <string>

namespace vesker {

// The local profile's `autoset`: what the updater does with an offer by itself.
enum class UpdateMode {
    Automatic,        // "0": download, unpack and install, then close
    DownloadThenAsk,  // "1": download, then offer the installation
    Notify,           // "2": check by itself and show the offer
    Manual,           // "3": no timed checks; checks only when asked
};

// Any text but "0", "1" and "3" (an absent key included) reads as Notify.
UpdateMode ParseUpdateMode(const std::string& text);
// "0" … "3".
const char* FormatUpdateMode(UpdateMode mode);

// Automatic and DownloadThenAsk: the offer goes on to the download without asking.
inline bool DownloadsByItself(UpdateMode mode) {
    return mode == UpdateMode::Automatic || mode == UpdateMode::DownloadThenAsk;
}

}  // namespace vesker

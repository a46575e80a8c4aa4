#pragma once

#include <string>

namespace vesker {

// Hands an offer over to a copy of the updater's folder in the user's private temporary folder,
// which shows it and acts on it while the installed updater's files stay free to be replaced.
// The workflow decides whether to relaunch, in which mode, and which package is kept; this
// does the work on the file system and with processes. Called on the main loop.
class CopyRelauncher {
public:
    virtual ~CopyRelauncher() = default;

    // Empties the installed updater's `downloadFolder` but for `keptPackage` (the offer's package
    // that a copy began, kept to be resumed; "" for none), removes its log, ends a copy that still
    // runs from the temporary folder (killed when it does not end in time) and copies the updater's
    // folder there afresh, recording the installed folder in it and leaving its downloads out.
    // The caller makes sure first that no run acts on an offer: a copy that does holds the run lock
    // and must never be ended. Returns the copy's folder; empty (the reason traced) when it could
    // not be made.
    virtual std::wstring MakeCopy(const std::string& downloadFolder, const std::string& keptPackage) = 0;

    // Starts the updater in `copyFolder` (as MakeCopy made it) without waiting for it: in the
    // foreground (it checks at once and shows the offer whatever the update mode) or in the
    // background. False (the reason traced) when it could not start.
    virtual bool StartCopy(const std::wstring& copyFolder, bool foreground) = 0;
};

}  // namespace vesker

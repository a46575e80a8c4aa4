#pragma once

#include <string>
#include <utility>
#include <vector>

#include "update/copy_relauncher.h"
#include "update/workflow_transport.h"
#include "util/text_codec.h"

namespace vesker::test {

// A transport that records what the workflow asks of it ("check", with whether a person asked
// in checksPersonAsked; "download <url> <path>"; "shutdown") and delivers the events a test chooses through the sink the workflow gave it, as
// a transfer's thread does.
class RecordingTransport : public WorkflowTransport {
public:
    void SetEventSink(UpdateEventSink sink) override { sink_ = std::move(sink); }
    void StartCheck(bool personAsked) override {
        calls.push_back("check");
        checksPersonAsked.push_back(personAsked);
    }
    bool StartDownload(const std::string& url, const std::string& targetPath) override {
        calls.push_back("download " + url + " " + targetPath);
        return downloadStarts;
    }
    void ShutDown() override {
        calls.push_back("shutdown");
        // As the real one: nothing more reaches the workflow.
        sink_ = nullptr;
    }

    // Hands `event` to the workflow's sink; false when it has none (any more).
    bool Emit(UpdateEvent event) {
        if (!sink_) return false;
        sink_(std::move(event));
        return true;
    }

    bool downloadStarts = true;  // what StartDownload answers
    std::vector<std::string> calls;
    std::vector<bool> checksPersonAsked;

private:
    UpdateEventSink sink_;
};

// A relauncher that records the relaunches asked of it ("make <download folder> kept '<package>'",
// "start <folder> foreground|background") and answers as a test sets it.
class RecordingRelauncher : public CopyRelauncher {
public:
    std::wstring MakeCopy(const std::string& downloadFolder, const std::string& keptPackage) override {
        calls.push_back("make " + downloadFolder + " kept '" + keptPackage + "'");
        return copyMade ? kCopyFolder : L"";
    }
    bool StartCopy(const std::wstring& copyFolder, bool foreground) override {
        calls.push_back("start " + WideToAnsi(copyFolder) + (foreground ? " foreground" : " background"));
        return copyStarts;
    }

    static constexpr const wchar_t* kCopyFolder = L"/copy/VeskerUpdate";
    bool copyMade = true;    // whether MakeCopy makes one
    bool copyStarts = true;  // what StartCopy answers
    std::vector<std::string> calls;
};

}  // namespace vesker::test

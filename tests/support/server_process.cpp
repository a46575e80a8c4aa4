/*
 * Starts a server program as a child process, with its standard output and standard error going to
 * files in its own scratch folder, and blocks until the first output line announces its URL.
 * WaitForAnnouncement polls ReadAnnouncement, which fills baseUrl_ and port_. Output, OutputLines
 * and ErrorOutput reread the files on each call, and Output leaves out the announcement line.
 */
#include "support/server_process.h"

#include <stdexcept>
#include <thread>

namespace vesker::test {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAnnouncement = "listening on ";
constexpr std::string_view kSchemes[] = {"http://", "https://"};
constexpr auto kPollInterval = 10ms;

bool StartsWithScheme(const std::string& url) {
    for (std::string_view scheme : kSchemes) {
        if (url.rfind(scheme, 0) == 0) return true;
    }
    return false;
}

// Returns empty while the text has no newline yet.
std::string FirstLineRemoved(const std::string& text) {
    const std::size_t lineEnd = text.find('\n');
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
}

}  // namespace

ServerProcess::ServerProcess(const std::string& executable, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds startTimeout)
    : stdoutPath_(folder_ / "stdout.txt"), stderrPath_(folder_ / "stderr.txt") {
    child_ = std::make_unique<ChildProcess>(executable, arguments, EnvironmentWith({}, {}),
                                            ChildOutput{stdoutPath_, stderrPath_});
    try {
        WaitForAnnouncement(startTimeout);
    } catch (...) {
        // A destructor doesn't run for a constructor that throws, so the child is stopped here
        // before the exception goes on.
        Stop();
        throw;
    }
}

ServerProcess::~ServerProcess() {
    Stop();
}

// Returns false only while the first line is incomplete. A complete line that is not an
// announcement throws at once instead of waiting out the timeout.
bool ServerProcess::ReadAnnouncement() {
    const std::string output = ReadTextFile(stdoutPath_);
    const std::size_t lineEnd = output.find('\n');
    if (lineEnd == std::string::npos) return false;
    const std::string line = output.substr(0, lineEnd);
    const std::size_t portStart = line.rfind(':');
    const bool announces = line.rfind(kAnnouncement, 0) == 0 && StartsWithScheme(line.substr(kAnnouncement.size()));
    if (!announces || portStart == std::string::npos)
        throw std::runtime_error("the server's first line is not an announcement: " + line);
    baseUrl_ = line.substr(kAnnouncement.size());
    port_ = std::stoi(line.substr(portStart + 1));
    return true;
}

void ServerProcess::WaitForAnnouncement(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ReadAnnouncement()) {
        // An early exit is checked first, so it is reported with the child's standard error right
        // away.
        if (child_->WaitForExit(0ms))
            throw std::runtime_error("the server ended before it listened; its errors: " + ErrorOutput());
        // The deadline is checked only after a read, so even a zero timeout reads once.
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("the server did not announce its address in time; its errors: " + ErrorOutput());
        std::this_thread::sleep_for(kPollInterval);
    }
}

int ServerProcess::Stop(int signalNumber) {
    // An empty result from ChildProcess::Stop is returned as 0.
    return child_->Stop(signalNumber).value_or(0);
}

std::string ServerProcess::Output() const {
    return FirstLineRemoved(ReadTextFile(stdoutPath_));
}

// A final newline adds no empty line: "a\nb\n" gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
std::vector<std::string> ServerProcess::OutputLines() const {
    std::vector<std::string> lines;
    const std::string output = Output();
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t lineEnd = output.find('\n', start);
        const std::size_t stop = lineEnd == std::string::npos ? output.size() : lineEnd;
        lines.push_back(output.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

std::string ServerProcess::ErrorOutput() const {
    return ReadTextFile(stderrPath_);
}

}  // namespace vesker::test

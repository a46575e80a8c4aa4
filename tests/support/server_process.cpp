#include "support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/pointer_vector.h"
#include "support/sanitizer_report.h"
#include "support/spawn_file_actions.h"

extern char** environ;

namespace vesker::test {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAnnouncement = "listening on ";
constexpr std::string_view kSchemes[] = {"http://", "https://"};
constexpr auto kPollInterval = 10ms;
constexpr auto kStopTimeout = 5s;

bool StartsWithScheme(const std::string& url) {
    for (std::string_view scheme : kSchemes) {
        if (url.rfind(scheme, 0) == 0) return true;
    }
    return false;
}

std::string FirstLineRemoved(const std::string& text) {
    const std::size_t lineEnd = text.find('\n');
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
}

}  // namespace

ServerProcess::ServerProcess(const std::string& executable, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds startTimeout)
    : executable_(executable), stdoutPath_(folder_ / "stdout.txt"), stderrPath_(folder_ / "stderr.txt") {
    Spawn(executable, arguments);
    try {
        WaitForAnnouncement(startTimeout);
    } catch (...) {
        Stop();
        throw;
    }
}

ServerProcess::~ServerProcess() {
    Stop();
}

void ServerProcess::Spawn(const std::string& executable, const std::vector<std::string>& arguments) {
    std::vector<std::string> argvTexts = {executable};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = PointerVector(argvTexts);

    SpawnFileActions actions;
    actions.RedirectTo(STDOUT_FILENO, stdoutPath_);
    actions.RedirectTo(STDERR_FILENO, stderrPath_);
    const int error = posix_spawn(&pid_, executable.c_str(), actions.Get(), nullptr, argv.data(), environ);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + executable + ": " + std::strerror(error));
    }
}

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
        if (WaitForExit(0ms))
            throw std::runtime_error("the server ended before it listened; its errors: " + ErrorOutput());
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("the server did not announce its address in time; its errors: " + ErrorOutput());
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool ServerProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        const pid_t ended = waitpid(pid_, &waitStatus_, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) {
            exited_ = true;
            ExpectNoSanitizerReport(executable_, stderrPath_);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        } else {
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    return true;
}

int ServerProcess::Stop(int signalNumber) {
    if (pid_ < 0 || exited_) return waitStatus_;
    kill(pid_, signalNumber);
    if (!WaitForExit(kStopTimeout)) {
        kill(pid_, SIGKILL);
        WaitForExit(kStopTimeout);
    }
    return waitStatus_;
}

std::string ServerProcess::Output() const {
    return FirstLineRemoved(ReadTextFile(stdoutPath_));
}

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

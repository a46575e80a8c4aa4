#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// A server program running as a child process for the life of the object. The program must
// print "listening on http://ADDR:PORT" (or https://) as its first line on standard output; its standard
// output and standard error go to files that the test can read at any time. Destruction
// sends SIGTERM and waits for the end (SIGKILL if it does not end within a few seconds). Once it
// has ended, a sanitizer report on its standard error is a failure of the running test.
class ServerProcess {
public:
    // Starts `executable` with `arguments`. Throws std::runtime_error, with the program's
    // standard error, when it ends or stays silent for `startTimeout` before announcing itself.
    ServerProcess(const std::string& executable, const std::vector<std::string>& arguments,
                  std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "http://ADDR:PORT" or "https://ADDR:PORT" as announced; httplib::Client accepts it as it is.
    const std::string& BaseUrl() const { return baseUrl_; }
    int Port() const { return port_; }

    // Everything written to standard output after the first line (the statistics log unless
    // it was sent to a file), and the same split into lines without their line ends.
    std::string Output() const;
    std::vector<std::string> OutputLines() const;
    // Everything written to standard error so far.
    std::string ErrorOutput() const;

    // Sends `signalNumber` and waits for the end (SIGKILL when it does not end within a few
    // seconds); returns the wait status (see WIFEXITED etc.). Later calls return the same status.
    int Stop(int signalNumber = SIGTERM);

private:
    bool ReadAnnouncement();
    void WaitForAnnouncement(std::chrono::milliseconds timeout);

    ScratchFolder folder_;
    std::string stdoutPath_;
    std::string stderrPath_;
    std::unique_ptr<ChildProcess> child_;
    std::string baseUrl_;
    int port_ = 0;
};

}  // namespace vesker::test

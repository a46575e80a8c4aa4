#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// A PostgreSQL 15 server of its own, in a scratch folder, listening on a free port of 127.0.0.1
// with trust authentication. Run by an unprivileged user when the tests run as root, as the
// server refuses root. The server is stopped (killed when it does not stop) with the object.
class PostgresCluster {
public:
    static constexpr const char* kBinaries = "/usr/lib/postgresql/15/bin";

    // True when the server's programs are on the machine; a test without them is skipped.
    static bool Installed();

    // Makes the cluster and starts it; throws std::runtime_error, with what the server said,
    // when it cannot.
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Makes a new empty database; its URL. Throws std::runtime_error on failure.
    std::string NewDatabase(const std::string& name);
    std::string Url(const std::string& database) const;
    // Runs one SQL statement in `database`; throws std::runtime_error on failure.
    void Execute(const std::string& database, const std::string& sql);

private:
    bool Start(std::string& failure);
    // The program run as the cluster's user, its output to the file at `outputPath`.
    std::unique_ptr<ChildProcess> Spawn(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& outputPath) const;

    ScratchFolder folder_;
    std::string user_;  // the unprivileged user that runs it; empty: this process's own
    int port_ = 0;
    std::unique_ptr<ChildProcess> server_;
};

}  // namespace vesker::test

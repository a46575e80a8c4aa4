/*
 * Builds and runs a throwaway PostgreSQL server for tests. When the process runs as root, the
 * constructor hands the scratch folder to an unprivileged account, runs initdb, and then tries up
 * to three times to start the server on a freshly picked loopback port. Spawn sends every child
 * through setpriv whenever user_ is set, so initdb and the server both run as that account. Start
 * sets port_ and server_; Url, NewDatabase and Execute read them, and each connects as the
 * postgres role over TCP with trust authentication.
 */
#include "support/postgres_cluster.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace vesker::test {

namespace {

// Bounds both the initdb run and each wait for the server to answer. A start slower than this
// counts as a failed attempt.
constexpr auto kStartTimeout = std::chrono::seconds(60);

// For example, "initdb" gives "/usr/lib/postgresql/15/bin/initdb".
std::string Program(const std::string& name) { return std::string(PostgresCluster::kBinaries) + "/" + name; }

// A port of 127.0.0.1 that no one listens on now.
int FreePort() {
    // Binding to port 0 lets the kernel choose an unused port, and getsockname reads back which
    // one. If socket fails, fd is -1, bind fails, and the function throws.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // The socket is closed before the server binds, so the port is free only at this moment.
    close(fd);
    if (!ok) throw std::runtime_error("no free port");
    return ntohs(address.sin_port);
}

// LC_ALL=C keeps each child's locale in line with the --locale=C given to initdb.
std::vector<std::string> ServerEnvironment() { return EnvironmentWith({"LANG", "LANGUAGE", "PGDATA"}, {"LC_ALL=C"}); }

}  // namespace

// Checks only the two programs this class runs, and only that this process may execute them.
bool PostgresCluster::Installed() {
    return access(Program("initdb").c_str(), X_OK) == 0 && access(Program("postgres").c_str(), X_OK) == 0;
}

PostgresCluster::PostgresCluster() {
    // The "postgres" account is preferred and "nobody" is the fallback. The chown lets that
    // account create data/ and the server's socket (-k) in the folder.
    if (geteuid() == 0) {
        const passwd* account = getpwnam("postgres");
        if (account == nullptr) account = getpwnam("nobody");
        if (account == nullptr) throw std::runtime_error("no unprivileged user to run the server");
        user_ = account->pw_name;
        if (chown(folder_.Path().c_str(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error("cannot give the scratch folder to " + user_);
    }
    // The superuser role "postgres" is the one Url logs in as. Trust means no password is asked.
    // --no-sync skips flushing the new cluster to disk.
    const std::unique_ptr<ChildProcess> initdb = Spawn(Program("initdb"), {"-D", folder_ / "data", "-U", "postgres", "-A", "trust", "-E", "UTF8",
                                                    "--locale=C", "--no-sync"},
                                folder_ / "initdb.log");
    if (!ExitedWithZero(initdb->WaitForExit(kStartTimeout)))
        throw std::runtime_error("initdb failed: " + ReadTextFile(folder_ / "initdb.log"));
    // Each failed Start overwrites this, so the exception carries only the last attempt's server
    // log.
    std::string failure;
    // Another process may take the free port before the server does: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt picks a new port through FreePort.
        if (Start(failure)) return;
    }
    throw std::runtime_error("the PostgreSQL server does not start: " + failure);
}

PostgresCluster::~PostgresCluster() {
    // SIGINT: the server's fast shutdown; the child is killed when it does not end in time.
    if (server_) server_->Stop(SIGINT);
}

std::unique_ptr<ChildProcess> PostgresCluster::Spawn(const std::string& program,
                                                     const std::vector<std::string>& arguments,
                                                     const std::string& outputPath) const {
    // Not root: the program runs directly, as this process's own user.
    if (user_.empty()) return std::make_unique<ChildProcess>(program, arguments, ServerEnvironment(), outputPath);
    // setpriv runs the program in its own process, so the child is the server itself.
    std::vector<std::string> asUser = {"--reuid=" + user_, "--regid=" + user_, "--init-groups", "--", program};
    // The arguments follow "--", so setpriv hands them to the program instead of reading them as
    // its own options.
    asUser.insert(asUser.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>("/usr/bin/setpriv", asUser, ServerEnvironment(), outputPath);
}

bool PostgresCluster::Start(std::string& failure) {
    // Set before Url is built below, since Url reads port_.
    port_ = FreePort();
    // listen_addresses keeps TCP on loopback, and -k puts the Unix socket in the scratch folder.
    // fsync and full_page_writes off give up crash safety for a cluster that is deleted anyway.
    server_ = Spawn(Program("postgres"),
                    {"-D", folder_ / "data", "-p", std::to_string(port_), "-k", folder_.Path().string(), "-c",
                     "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "full_page_writes=off"},
                    folder_ / "server.log");
    const std::string url = Url("postgres");
    // WaitForExit with a zero timeout acts as a poll, so a server that dies early ends the wait at
    // once instead of after a minute.
    const bool ready = WaitUntil(
        [&] { return PQping(url.c_str()) == PQPING_OK || server_->WaitForExit(std::chrono::milliseconds(0)); },
        kStartTimeout);
    // Pings again because WaitUntil also succeeds when the process has ended; only an answering
    // server counts as started.
    if (ready && PQping(url.c_str()) == PQPING_OK) return true;
    // Kills a server that is running but not answering, then drops it, so the destructor finds no
    // server_ to stop.
    server_->Stop(SIGKILL);
    server_.reset();
    failure = ReadTextFile(folder_ / "server.log");
    return false;
}

std::string PostgresCluster::Url(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresCluster::NewDatabase(const std::string& name) {
    // The name is pasted into the SQL unquoted, so it must be a plain identifier such as
    // "orders_1".
    Execute("postgres", "CREATE DATABASE " + name);
    return Url(name);
}

void PostgresCluster::Execute(const std::string& database, const std::string& sql) {
    // Each call opens its own connection, and PQfinish closes it on return, even when an exception
    // is thrown.
    const std::unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb(Url(database).c_str()), PQfinish);
    // A failed connection also reaches the throw below, since its result status is not one of the
    // two accepted ones.
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection.get(), sql.c_str()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    // COMMAND_OK covers statements without rows and TUPLES_OK covers queries; anything else throws
    // with libpq's error text.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(connection.get()));
}

}  // namespace vesker::test

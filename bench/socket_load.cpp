// bench-socket-load PATH CLIENTS SECONDS MESSAGE: opens CLIENTS connections (one thread each)
// to the SOCK_SEQPACKET socket PATH; once all are connected, each sends MESSAGE and waits for
// the answer, again and again, for SECONDS. Prints
//   round_trips=N seconds=S per_second=R reply=TEXT
// (TEXT: the first answer, up to its terminating zero). Exit code 1 when a connection fails,
// a server does not answer within 5 s or closes the connection; 2 on wrong usage.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each client thread writes only its own outcome, and main reads it only after joining that
// thread, so the outcomes need no lock.
struct ClientOutcome {
    long roundTrips = 0;
    std::string firstReply;
    std::string error;
};

// Returns -1 when the path plus its terminating zero does not fit in sun_path, or when the socket
// cannot be made or connected.
int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    // This receive timeout is what makes a silent server fail: a recv that has waited 5 s returns
    // -1, which Exchange reports as "no answer within 5 s".
    const timeval answerTimeout{5, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &answerTimeout, sizeof(answerTimeout));
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Round trips on one connected socket until `deadline`.
void Exchange(int descriptor, const std::string& message, Clock::time_point deadline, ClientOutcome& outcome) {
    std::array<char, 4096> answer{};
    while (Clock::now() < deadline) {
        if (send(descriptor, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
            outcome.error = std::string("send failed: ") + std::strerror(errno);
            return;
        }
        // On SOCK_SEQPACKET each recv returns at most one message, so one send is matched by one
        // answer.
        const ssize_t received = recv(descriptor, answer.data(), answer.size(), 0);
        if (received <= 0) {
            outcome.error = received == 0 ? "the server closed the connection" : "no answer within 5 s";
            return;
        }
        // strnlen stops at the first zero or at the received length, so the 20-byte echo reply is
        // kept as its 19 characters.
        if (outcome.roundTrips == 0) outcome.firstReply.assign(answer.data(), strnlen(answer.data(), received));
        ++outcome.roundTrips;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::atoi(argv[2]) < 1 || std::atof(argv[3]) <= 0) {
        std::fprintf(stderr, "usage: bench-socket-load PATH CLIENTS SECONDS MESSAGE\n");
        return 2;
    }
    const std::string path = argv[1];
    const int clients = std::atoi(argv[2]);
    const auto duration =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::atof(argv[3])));
    const std::string message = argv[4];

    // All connections are opened before any thread starts, so a refused connection ends the run
    // with exit code 1 before any load is made.
    std::vector<int> descriptors;
    for (int i = 0; i < clients; ++i) {
        descriptors.push_back(Connect(path));
        if (descriptors.back() < 0) {
            std::fprintf(stderr, "bench-socket-load: cannot connect to %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::vector<ClientOutcome> outcomes(clients);
    // The count is clients plus one because main also arrives; no thread passes the barrier before
    // main has set the deadline, and the barrier makes that write visible to each thread.
    std::barrier start(clients + 1);
    Clock::time_point deadline;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            Exchange(descriptors[i], message, deadline, outcomes[i]);
        });
    }
    const Clock::time_point began = Clock::now();
    deadline = began + duration;
    start.arrive_and_wait();
    for (std::thread& thread : threads) thread.join();
    // Measured up to the last join, so it can exceed SECONDS by the round trip each client had
    // under way at the deadline.
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    for (int descriptor : descriptors) close(descriptor);

    long total = 0;
    for (const ClientOutcome& outcome : outcomes) {
        // The first client with an error ends the run, and no result line is printed.
        if (!outcome.error.empty()) {
            std::fprintf(stderr, "bench-socket-load: %s\n", outcome.error.c_str());
            return 1;
        }
        total += outcome.roundTrips;
    }
    std::printf("round_trips=%ld seconds=%.6f per_second=%.1f reply=%s\n", total, seconds, total / seconds,
                outcomes[0].firstReply.c_str());
    return 0;
}

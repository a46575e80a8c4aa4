// bench-http-load HOST:PORT METHOD PATH CONNECTIONS SECONDS [BODY_FILE [CONTENT_TYPE]]: opens
// CONNECTIONS keep-alive HTTP/1.1 connections to HOST:PORT (IPv4) and keeps each busy with the same
// request (METHOD PATH, with the bytes of BODY_FILE as its body) for SECONDS, one request at a time
// per connection. One thread drives all connections (epoll), so the load takes little of the
// machine from the server. Prints
//   answered=N seconds=S per_second=R p50_ms=A p99_ms=B non_2xx=K reconnects=C body_bytes=L all=T
// (latency from the request's first byte written to its answer's last byte read; L: the first
// answer's body length; T: every answer, also those to the requests still under way at the end,
// which are waited for up to 10 s and not counted in N). A connection the server closes after an answer that said so
// ("Connection: close") is opened again and counted. Exit code 1 on a connection error, an answer
// that does not read, or any non-2xx answer (the line is printed first); 2 on wrong usage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    sockaddr_in address{};
    std::string request;  // the whole request, headers and body
};

// One parsed answer at the front of a buffer.
struct Answer {
    std::size_t length = 0;  // header and body bytes
    int status = 0;
    bool closes = false;
    std::size_t bodyLength = 0;
};

struct Connection {
    int descriptor = -1;
    std::size_t written = 0;  // bytes of the request already sent
    std::string received;
    Clock::time_point sentAt;
};

struct Tally {
    std::vector<double> latenciesMs;
    long non2xx = 0;
    long reconnects = 0;
    long answeredAll = 0;
    std::optional<std::size_t> firstBodyLength;
    double seconds = 0;  // from the last connection opened to the end
    std::string error;
};

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The answer at the front of `buffer`: none while it is incomplete; `error` set when it does not
// read (no length, chunked).
std::optional<Answer> ReadAnswer(const std::string& buffer, std::string& error) {
    const std::size_t headerEnd = buffer.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return std::nullopt;
    Answer answer;
    std::istringstream lines(buffer.substr(0, headerEnd));
    std::string line;
    std::getline(lines, line);
    if (line.rfind("HTTP/1.", 0) != 0 || line.size() < 12) {
        error = "not an HTTP answer: " + line;
        return std::nullopt;
    }
    answer.status = std::atoi(line.c_str() + 9);
    bool hasLength = false;
    while (std::getline(lines, line)) {
        const std::string lowered = Lowered(line);
        if (lowered.rfind("content-length:", 0) == 0) {
            answer.bodyLength = std::strtoull(lowered.c_str() + 15, nullptr, 10);
            hasLength = true;
        } else if (lowered.rfind("connection:", 0) == 0 && lowered.find("close") != std::string::npos) {
            answer.closes = true;
        } else if (lowered.rfind("transfer-encoding:", 0) == 0) {
            error = "chunked answers are not read";
            return std::nullopt;
        }
    }
    if (!hasLength && answer.status != 204 && answer.status != 304) {
        error = "an answer without Content-Length";
        return std::nullopt;
    }
    answer.length = headerEnd + 4 + answer.bodyLength;
    if (buffer.size() < answer.length) return std::nullopt;
    return answer;
}

int Connect(const Target& target) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&target.address), sizeof target.address) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

class Load {
public:
    Load(Target target, int connections) : target_(std::move(target)), connections_(connections) {}
    ~Load() {
        for (Connection& connection : connections_)
            if (connection.descriptor >= 0) close(connection.descriptor);
        if (poller_ >= 0) close(poller_);
    }

    // Drives every connection until `seconds` have passed; false, with the tally's error, on a fault.
    bool Run(double seconds, Tally& tally) {
        poller_ = epoll_create1(EPOLL_CLOEXEC);
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            if (!Open(i, tally) || !Send(i, tally)) return false;
        }
        const Clock::time_point started = Clock::now();
        const Clock::time_point deadline =
            started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        const Clock::time_point drainedBy = deadline + std::chrono::seconds(10);
        std::vector<epoll_event> events(connections_.size());
        while (Clock::now() < deadline || (inFlight_ > 0 && Clock::now() < drainedBy)) {
            const int ready = epoll_wait(poller_, events.data(), static_cast<int>(events.size()), 100);
            if (ready < 0 && errno != EINTR) {
                tally.error = std::string("epoll_wait: ") + std::strerror(errno);
                return false;
            }
            for (int e = 0; e < ready; ++e) {
                const std::size_t index = events[e].data.u64;
                if ((events[e].events & EPOLLOUT) && !Send(index, tally)) return false;
                if ((events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !Receive(index, deadline, tally))
                    return false;
            }
        }
        tally.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return true;
    }

private:
    bool Open(std::size_t index, Tally& tally) {
        Connection& connection = connections_[index];
        connection = Connection{};
        connection.descriptor = Connect(target_);
        if (connection.descriptor < 0) {
            tally.error = std::string("cannot connect: ") + std::strerror(errno);
            return false;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = index;
        epoll_ctl(poller_, EPOLL_CTL_ADD, connection.descriptor, &event);
        return true;
    }

    void Watch(std::size_t index, bool forWriting) {
        epoll_event event{};
        event.events = EPOLLIN | (forWriting ? EPOLLOUT : 0u);
        event.data.u64 = index;
        epoll_ctl(poller_, EPOLL_CTL_MOD, connections_[index].descriptor, &event);
    }

    // Writes what is left of the request; the rest waits for the socket to take more.
    bool Send(std::size_t index, Tally& tally) {
        Connection& connection = connections_[index];
        if (connection.written == 0) {
            connection.sentAt = Clock::now();
            ++inFlight_;
        }
        while (connection.written < target_.request.size()) {
            const ssize_t sent = send(connection.descriptor, target_.request.data() + connection.written,
                                      target_.request.size() - connection.written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                Watch(index, true);
                return true;
            }
            if (sent <= 0) {
                tally.error = std::string("send failed: ") + std::strerror(errno);
                return false;
            }
            connection.written += static_cast<std::size_t>(sent);
        }
        Watch(index, false);
        return true;
    }

    bool Receive(std::size_t index, Clock::time_point deadline, Tally& tally) {
        Connection& connection = connections_[index];
        char buffer[16 * 1024];
        const ssize_t got = recv(connection.descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got <= 0) {
            tally.error = got == 0 ? "the server closed a connection without saying so" : std::strerror(errno);
            return false;
        }
        connection.received.append(buffer, static_cast<std::size_t>(got));
        const std::optional<Answer> answer = ReadAnswer(connection.received, tally.error);
        if (!tally.error.empty()) return false;
        if (!answer) return true;
        const Clock::time_point now = Clock::now();
        if (answer->status < 200 || answer->status > 299) ++tally.non2xx;
        if (!tally.firstBodyLength) tally.firstBodyLength = answer->bodyLength;
        if (now < deadline)
            tally.latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - connection.sentAt).count());
        if (answer->length != connection.received.size()) {
            tally.error = "the server answered more than was asked";
            return false;
        }
        connection.received.clear();
        connection.written = 0;
        --inFlight_;
        ++tally.answeredAll;
        if (now >= deadline) return true;
        if (answer->closes) {
            close(connection.descriptor);
            ++tally.reconnects;
            if (!Open(index, tally)) return false;
        }
        return Send(index, tally);
    }

    Target target_;
    std::vector<Connection> connections_;
    int poller_ = -1;
    std::size_t inFlight_ = 0;  // requests sent and not yet answered
};

double Percentile(std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    const std::size_t index = std::min(sorted.size() - 1, static_cast<std::size_t>(share * sorted.size()));
    return sorted[index];
}

std::optional<Target> ReadTarget(char** argv, int argc) {
    Target target;
    const std::string hostPort = argv[1];
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    target.address.sin_family = AF_INET;
    target.address.sin_port = htons(static_cast<uint16_t>(std::atoi(hostPort.c_str() + colon + 1)));
    if (inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &target.address.sin_addr) != 1) return std::nullopt;
    std::string body;
    if (argc > 6) {
        std::ifstream file(argv[6], std::ios::binary);
        if (!file) return std::nullopt;
        body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const std::string contentType = argc > 7 ? argv[7] : "application/octet-stream";
    target.request = std::string(argv[2]) + " " + argv[3] + " HTTP/1.1\r\nHost: " + hostPort + "\r\n";
    if (argc > 6) {
        target.request += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    target.request += "\r\n" + body;
    return target;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 8) {
        std::fprintf(stderr, "usage: %s HOST:PORT METHOD PATH CONNECTIONS SECONDS [BODY_FILE [CONTENT_TYPE]]\n", argv[0]);
        return 2;
    }
    const std::optional<Target> target = ReadTarget(argv, argc);
    const int connections = std::atoi(argv[4]);
    const double seconds = std::atof(argv[5]);
    if (!target || connections < 1 || seconds <= 0) {
        std::fprintf(stderr, "%s: bad address, connection count, duration or body file\n", argv[0]);
        return 2;
    }
    Tally tally;
    Load load(*target, connections);
    const bool whole = load.Run(seconds, tally);
    const double taken = std::max(tally.seconds, 1e-9);
    std::sort(tally.latenciesMs.begin(), tally.latenciesMs.end());
    std::printf("answered=%zu seconds=%.3f per_second=%.1f p50_ms=%.3f p99_ms=%.3f non_2xx=%ld reconnects=%ld body_bytes=%zu all=%ld\n",
                tally.latenciesMs.size(), taken, static_cast<double>(tally.latenciesMs.size()) / taken,
                Percentile(tally.latenciesMs, 0.50), Percentile(tally.latenciesMs, 0.99), tally.non2xx, tally.reconnects,
                tally.firstBodyLength.value_or(0), tally.answeredAll);
    if (!whole) std::fprintf(stderr, "%s: %s\n", argv[0], tally.error.c_str());
    return whole && tally.non2xx == 0 ? 0 : 1;
}

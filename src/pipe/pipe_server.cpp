#include "pipe/pipe_server.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "pipe/connection_quota.h"
#include "pipe/pipe_commands.h"
#include "pipe/pipe_name.h"
#include "platform/trace.h"
#include "platform/traced_text.h"
#include "util/thread_start.h"

namespace vesker {

namespace {

std::atomic<bool> serverStarted{false};
std::atomic<std::chrono::milliseconds::rep> listenerRetryPauseMs{3000};

void ReportCreateFailure() {
    std::printf("CreatePipe failed");
    std::fflush(stdout);
    platform::Trace("#Dudu#CreatePipe failed\r\n");
}

void ReportAcceptFailure(int error) {
    platform::Trace("#Dudu#Pipe Error");
    std::array<char, 256> line{};
    std::snprintf(line.data(), line.size(), "#Dudu#PipeErr Num: %d\r\n", error);
    platform::Trace(line.data());
}

// A served client: its connection and its place among those served, given back when the
// thread is done with it.
struct ServedClient {
    platform::MessageConnection connection;
    ConnectionQuota::Ticket place;
};

// The client travels inside a copyable routine; when no thread can be made for it, the
// routine goes, closing the connection and giving its place back.
void HandOver(ServedClient client, SuiteCommandTarget* target) {
    auto shared = std::make_shared<ServedClient>(std::move(client));
    const bool started = StartThread([shared, target] {
        InstanceThread(std::move(shared->connection), target);
        shared->place = {};
    });
    platform::Trace(started ? "#Dudu#CreateThreadSuccess" : "#Dudu#CreateThread failed");
}

// The pause after a failed accept that leaves the listener as it was, so that a shortage
// that lasts (no descriptor left for the client) does not keep the thread spinning.
constexpr std::chrono::milliseconds kAcceptRetryPause{200};

// Failures of the listening socket itself. Any other failed accept is one of the client's
// (it left first) or a passing shortage (descriptors, memory): the socket, and the clients
// queued on it, stay.
bool IsListenerBroken(int error) {
    return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EOPNOTSUPP || error == EFAULT;
}

// Accepts clients until the listening socket itself fails; the listener then goes and a new
// one is made.
void AcceptClients(platform::MessageListener& listener, SuiteCommandTarget* target, const PipeServerLimits& limits,
                   ConnectionQuota& quota) {
    for (;;) {
        platform::MessageConnection connection = listener.Accept();
        platform::Trace("#Dudu#Client Connected\r\n");
        if (!connection.IsOpen()) {
            ReportAcceptFailure(listener.Error());
            if (IsListenerBroken(listener.Error())) return;
            std::this_thread::sleep_for(kAcceptRetryPause);
            continue;
        }
        ConnectionQuota::Ticket place = quota.TakePlace();
        if (!place.HoldsPlace()) {
            platform::Trace("#Dudu#Pipe busy: too many clients, connection closed");
            continue;  // the connection closes as it goes
        }
        connection.LimitWaits(limits.idleLimit);
        HandOver({std::move(connection), std::move(place)}, target);
    }
}

// One more byte than a message can have, so a full-size request is still a terminated text.
using RequestBuffer = std::array<char, kPipeBufferSize + 1>;

// Reads the next message into `request` as a terminated text: the message; the first
// kPipeBufferSize bytes of one too long (the last byte is never written); an empty text when
// nothing came. Only the end is marked, the rest of the buffer is not cleared per message.
std::ptrdiff_t ReceiveRequest(platform::MessageConnection& connection, RequestBuffer& request) {
    request[0] = '\0';
    const std::ptrdiff_t received = connection.Receive(request.data(), kPipeBufferSize);
    if (received > 0) request[static_cast<std::size_t>(received)] = '\0';
    return received;
}

}  // namespace

void StartPipeServer(std::shared_ptr<SuiteCommandTarget> target, PipeServerLimits limits) {
    if (serverStarted.exchange(true)) return;
    StartThread([target = std::move(target), limits] { ListenerTD(target.get(), limits); });
}

void ListenerTD(SuiteCommandTarget* target, PipeServerLimits limits) {
    platform::Trace("#Dudu#ListenerTD\r\n");
    ConnectionQuota quota(limits.mostClients);
    for (;;) {
        platform::MessageListener listener = platform::MessageListener::Create(platform::MessageSocketPath(kPipeName));
        platform::Trace("#Dudu#CreateNamedPipe\r\n");
        if (!listener.IsOpen()) {
            ReportCreateFailure();
            std::this_thread::sleep_for(std::chrono::milliseconds(listenerRetryPauseMs.load()));
            continue;
        }
        AcceptClients(listener, target, limits, quota);
    }
}

void InstanceThread(platform::MessageConnection connection, SuiteCommandTarget* target) {
    platform::Trace("#Dudu#InstanceThread\r\n");
    RequestBuffer request{};
    std::array<char, kPipeBufferSize> reply{};
    for (;;) {
        const std::ptrdiff_t received = ReceiveRequest(connection, request);
        const bool idle = received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        platform::Trace("#Dudu#readdata\r\n");
        platform::Trace(platform::TracedText(request.data()));
        if (idle) platform::Trace("#Dudu#Pipe idle: connection closed");
        if (received <= 0) break;
        platform::Trace("#Dudu#parse data\r\n");
        std::uint32_t replyLength = 0;
        HandlePipeRequest(request.data(), reply, replyLength, target);
        platform::Trace("#Dudu#send replay\r\n");
        if (connection.Send(reply.data(), replyLength) != static_cast<std::ptrdiff_t>(replyLength)) break;
    }
    connection.Close();
}

void SetListenerRetryPause(std::chrono::milliseconds pause) { listenerRetryPauseMs = pause.count(); }

}  // namespace vesker

#include "pipe/pipe_commands.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "net/http_client.h"
#include "pipe/request_text.h"
#include "platform/trace.h"
#include "stats/post_json_async.h"
#include "stats/stats_reporter.h"

namespace vesker {

namespace {

constexpr const char* kRecognised = "3ks.";
constexpr const char* kUnrecognised = "not record command!";
// The dialog's CheckRequested event, passed through the client's status callback.
constexpr int kCheckRequestedEvent = 6;
constexpr std::size_t kShortestHabitPayload = 5;

std::atomic<std::chrono::milliseconds::rep> updateSearchPauseMs{5000};

StatsReporter CurrentReporter() { return StatsReporter(JsonPosterFor(CurrentHttpClient())); }

void RunDeviceInfo(std::string_view request) {
    DeviceInfo info = ParseDeviceInfo(request);
    const StatsReporter reporter = CurrentReporter();
    reporter.SendLaunchStats(info);
    reporter.SendSalesStats(info);
    reporter.SendUpdateTrafficStats(std::move(info));
}

void RunInit(std::string_view request) {
    platform::Trace("#Dudu#InitData");
    std::string payload = GetCommandArgument(request);
    if (payload.size() >= kShortestHabitPayload) CurrentReporter().SendHabitStats(std::move(payload));
}

void RunUpdate(std::string_view request) {
    std::shared_ptr<HttpClient> client = CurrentHttpClient();
    if (!client || !client->HasStatusCallback()) return;
    platform::Trace("#Dudu#SearchUpdate");
    const char* mode = request.find("Manual") != std::string_view::npos ? "M"
                       : request.find("Auto") != std::string_view::npos ? "A"
                                                                         : nullptr;
    if (mode == nullptr) return;
    client->HandleEvent(kCheckRequestedEvent, mode);
    std::this_thread::sleep_for(std::chrono::milliseconds(updateSearchPauseMs.load()));
    client->StartUpdateCheck();
}

struct Command {
    std::string_view token;
    void (*action)(std::string_view request);
};

constexpr Command kCommands[] = {
    {"'DEVICE_INFO'", RunDeviceInfo}, {"\"DEVICE_INFO\"", RunDeviceInfo},
    {"'INIT'", RunInit},              {"\"INIT\"", RunInit},
    {"'UPDATE'", RunUpdate},          {"\"UPDATE\"", RunUpdate},
};

void PutReply(const char* text, std::array<char, kPipeBufferSize>& reply) {
    reply.fill('\0');
    std::memcpy(reply.data(), text, std::strlen(text));
}

}  // namespace

void HandlePipeRequest(const char* request, std::array<char, kPipeBufferSize>& reply, std::uint32_t& replyLength) {
    if (request == nullptr) request = "";
    platform::Trace("#Dudu#PipeData");
    platform::Trace(request);
    const std::string token = GetCommandName(request);
    const std::string whole = request;
    PutReply(kRecognised, reply);
    bool recognised = false;
    for (const Command& command : kCommands) {
        if (token != command.token) continue;
        command.action(whole);
        recognised = true;
        break;
    }
    if (!recognised) PutReply(kUnrecognised, reply);
    replyLength = static_cast<std::uint32_t>(std::strlen(reply.data()) + 1);
}

void SetUpdateSearchPause(std::chrono::milliseconds pause) { updateSearchPauseMs = pause.count(); }

}  // namespace vesker

#include "pipe/pipe_commands.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "pipe/request_text.h"
#include "platform/trace.h"
#include "platform/traced_text.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr std::string_view kRecognised = "3ks.";
constexpr std::string_view kUnrecognised = "not record command!";
constexpr std::size_t kShortestHabitPayload = 5;

std::atomic<std::chrono::milliseconds::rep> updateSearchPauseMs{5000};

void RunDeviceInfo(std::string_view request, SuiteCommandTarget* target) {
    if (target == nullptr) return;
    DeviceInfo info = ParseDeviceInfo(request);
    target->SendLaunchStats(info);
    target->SendSalesStats(info);
    target->SendUpdateTrafficStats(std::move(info));
}

void RunInit(std::string_view request, SuiteCommandTarget* target) {
    platform::Trace("#Dudu#InitData");
    const std::string payload = GetCommandArgument(request);
    // The statistics are UTF-8; the suite wrote in the locale's character set.
    if (target != nullptr && payload.size() >= kShortestHabitPayload) target->SendHabitStats(AnsiToUtf8(payload));
}

void RunUpdate(std::string_view request, SuiteCommandTarget* target) {
    if (target == nullptr) return;
    platform::Trace("#Dudu#SearchUpdate");
    const char* mode = request.find("Manual") != std::string_view::npos ? "M"
                       : request.find("Auto") != std::string_view::npos ? "A"
                                                                         : nullptr;
    if (mode == nullptr) return;
    target->NotifyCheckRequested(mode);
    std::this_thread::sleep_for(std::chrono::milliseconds(updateSearchPauseMs.load()));
    target->StartUpdateCheck();
}

struct Command {
    std::string_view token;
    void (*action)(std::string_view request, SuiteCommandTarget* target);
};

constexpr Command kCommands[] = {
    {"'DEVICE_INFO'", RunDeviceInfo}, {"\"DEVICE_INFO\"", RunDeviceInfo},
    {"'INIT'", RunInit},              {"\"INIT\"", RunInit},
    {"'UPDATE'", RunUpdate},          {"\"UPDATE\"", RunUpdate},
};

const Command* FindCommand(std::string_view token) {
    for (const Command& command : kCommands)
        if (token == command.token) return &command;
    return nullptr;
}

// The text and its terminating zero; the rest of the buffer is left as it was.
void PutReply(std::string_view text, std::array<char, kPipeBufferSize>& reply, std::uint32_t& replyLength) {
    std::memcpy(reply.data(), text.data(), text.size());
    reply[text.size()] = '\0';
    replyLength = static_cast<std::uint32_t>(text.size() + 1);
}

}  // namespace

void HandlePipeRequest(const char* request, std::array<char, kPipeBufferSize>& reply, std::uint32_t& replyLength,
                       SuiteCommandTarget* target) {
    if (request == nullptr) request = "";
    const std::string_view whole = request;
    platform::Trace("#Dudu#PipeData");
    platform::Trace(platform::TracedText(whole));
    const Command* command = FindCommand(GetCommandName(whole));
    if (command != nullptr) command->action(whole, target);
    PutReply(command != nullptr ? kRecognised : kUnrecognised, reply, replyLength);
}

void SetUpdateSearchPause(std::chrono::milliseconds pause) { updateSearchPauseMs = pause.count(); }

}  // namespace vesker

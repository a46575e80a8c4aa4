// The suite's socket messages: the cutting rules of the request text, and the commands they
// lead to, acted on by a target that only records what it was asked.
#include <glib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <initializer_list>
#include <vector>

#include "fuzz_check.h"
#include "pipe/pipe_commands.h"
#include "pipe/request_text.h"
#include "pipe/suite_command_target.h"
#include "platform/traced_text.h"
#include "stats/flat_json.h"

namespace vesker::fuzz {
namespace {

class RecordingTarget : public SuiteCommandTarget {
public:
    void NotifyCheckRequested(const std::string& mode) override { calls.push_back("Notify" + mode); }
    void StartUpdateCheck() override { calls.push_back("StartCheck"); }
    void SendLaunchStats(DeviceInfo) override { calls.push_back("Launch"); }
    void SendSalesStats(DeviceInfo) override { calls.push_back("Sales"); }
    void SendUpdateTrafficStats(DeviceInfo) override { calls.push_back("Traffic"); }
    void SendHabitStats(std::string payload) override {
        FUZZ_CHECK(payload.size() >= 5 && IsUtf8(payload));
        calls.push_back("Habit");
    }

    std::vector<std::string> calls;
};

bool HasOuterSpace(std::string_view text) { return !text.empty() && (text.front() == ' ' || text.back() == ' '); }

void CheckCuttingRules(std::string_view request) {
    const std::string name = GetCommandName(request);
    const std::string argument = GetCommandArgument(request);
    FUZZ_CHECK(!HasOuterSpace(name) && !HasOuterSpace(argument));
    FUZZ_CHECK(name.size() <= request.size() && argument.size() <= request.size());

    // Keys and values are cut byte-wise and come out as UTF-8 (a byte that is no character
    // becomes U+FFFD, three bytes), and so does what goes out of them.
    const DeviceInfo info = ParseDeviceInfo(request);
    const std::string json = BuildFlatJson(KeyValueList(info.begin(), info.end()));
    FUZZ_CHECK(g_utf8_validate_len(json.data(), json.size(), nullptr));
    for (const auto& [key, value] : info) {
        FUZZ_CHECK(IsUtf8(key) && IsUtf8(value));
        FUZZ_CHECK(key.size() <= 3 * request.size() && value.size() <= 3 * request.size());
    }

    // Escapes decode to whole characters: well-formed text stays well-formed.
    const bool utf8 = IsUtf8(request);
    const std::string decoded = DecodeJsonEscapes(request);
    FUZZ_CHECK(decoded.size() <= request.size());
    FUZZ_CHECK(!utf8 || IsUtf8(decoded));

    // A trace line stays one line.
    for (const char c : platform::TracedText(request)) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

bool IsKnownCommand(const std::string& name) {
    for (const char* known : {"'DEVICE_INFO'", "\"DEVICE_INFO\"", "'INIT'", "\"INIT\"", "'UPDATE'", "\"UPDATE\""})
        if (name == known) return true;
    return false;
}

bool IsOneOf(const std::vector<std::string>& calls, std::initializer_list<std::vector<std::string>> allowed) {
    for (const auto& sequence : allowed)
        if (calls == sequence) return true;
    return false;
}

void CheckCommand(const std::string& request, SuiteCommandTarget* target, const RecordingTarget* recorded) {
    std::array<char, kPipeBufferSize> reply;
    reply.fill('\xAA');
    std::uint32_t replyLength = 0;
    HandlePipeRequest(request.c_str(), reply, replyLength, target);

    const std::string name = GetCommandName(request);
    const std::string_view expected = IsKnownCommand(name) ? "3ks." : "not record command!";
    FUZZ_CHECK(replyLength == expected.size() + 1);
    FUZZ_CHECK(std::string_view(reply.data(), replyLength) == std::string(expected) + '\0');
    if (recorded == nullptr) return;

    const std::vector<std::string>& calls = recorded->calls;
    if (!IsKnownCommand(name)) FUZZ_CHECK(calls.empty());
    else if (name.find("DEVICE_INFO") != std::string::npos)
        FUZZ_CHECK(IsOneOf(calls, {{"Launch", "Sales", "Traffic"}}));
    else if (name.find("INIT") != std::string::npos) FUZZ_CHECK(IsOneOf(calls, {{}, {"Habit"}}));
    else FUZZ_CHECK(IsOneOf(calls, {{}, {"NotifyM", "StartCheck"}, {"NotifyA", "StartCheck"}}));
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesker::SetUpdateSearchPause(std::chrono::milliseconds(0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker::fuzz;
    // The server hands the commands a zero-terminated message of at most the buffer's size.
    if (size >= vesker::kPipeBufferSize) return -1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string request(bytes.substr(0, bytes.find('\0')));
    CheckCuttingRules(bytes);
    RecordingTarget target;
    CheckCommand(request, &target, &target);
    CheckCommand(request, nullptr, nullptr);
    return 0;
}

/*
 * Reads the administrator's policy file into an AdminPolicy. ReadAdminPolicy checks that the file
 * exists, parses it with tinyxml2 and checks that the root element is <policy>. It then lets
 * PolicyOf read and check each attribute. Any failure returns the empty policy and leaves one
 * trace line with its reason, so a partly valid file changes nothing. ReadCheckHours holds the
 * range rule for the hours value.
 */
#include "update/admin_policy.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "config/xml_doc.h"
#include "platform/trace.h"

namespace vesker {

namespace {

constexpr const char* kDefaultPolicyPath = "/etc/vesker/policy.xml";
constexpr const char* kPolicyElement = "policy";
constexpr std::size_t kLongestName = 64;

std::string Lowered(std::string text) {
    // The lambda takes an unsigned char, which keeps tolower defined for bytes from 0x80 up.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Channels and version prefixes go into the check's document and a header: plain names only.
bool IsPlainValue(const std::string& value) {
    // An empty value passes, because all_of over no characters is true, so an empty channel or
    // prefix stays "not given". For example, "3.2." passes, while "3.2 beta" fails on the space.
    return value.size() <= kLongestName && std::all_of(value.begin(), value.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '+';
           });
}

// The policy the element says, or why it cannot stand.
std::optional<AdminPolicy> PolicyOf(const tinyxml2::XMLElement& element, std::string& why) {
    AdminPolicy policy;
    const char* updates = element.Attribute("updates");
    // A missing attribute reads as "on" and case is ignored, so "OFF" turns updates off.
    const std::string updatesValue = Lowered(updates ? updates : "on");
    if (updatesValue != "on" && updatesValue != "off") {
        why = "updates is neither \"on\" nor \"off\"";
        return std::nullopt;
    }
    policy.updatesOff = updatesValue == "off";
    const char* channel = element.Attribute("channel");
    const char* prefix = element.Attribute("targetVersionPrefix");
    policy.channel = channel ? channel : "";
    policy.targetVersionPrefix = prefix ? prefix : "";
    if (!IsPlainValue(policy.channel) || !IsPlainValue(policy.targetVersionPrefix)) {
        why = "channel and targetVersionPrefix take letters, digits and . - _ + only";
        return std::nullopt;
    }
    const char* hoursText = element.Attribute("checkHours");
    // A missing checkHours gives 0, meaning not given. A present one must pass ReadCheckHours, so
    // checkHours="0" is refused.
    const std::optional<int> hours = hoursText ? ReadCheckHours(hoursText) : 0;
    if (!hours) {
        why = "checkHours is not a whole number from 1 to " + std::to_string(kMostCheckHours);
        return std::nullopt;
    }
    policy.checkHours = *hours;
    return policy;
}

}  // namespace

std::optional<int> ReadCheckHours(const std::string& text) {
    char* end = nullptr;
    const long hours = std::strtol(text.c_str(), &end, 10);
    // An unmoved end means no digits were read, and a non-zero *end means trailing text, so "24h"
    // and "" fail. strtol skips leading white space and reads a sign, so " 24" gives 24 and "-5"
    // fails on the range.
    if (end == text.c_str() || *end != '\0' || hours < 1 || hours > kMostCheckHours) return std::nullopt;
    return static_cast<int>(hours);
}

std::string AdminPolicyPath() {
    const char* chosen = std::getenv("VESKER_POLICY");
    // A variable that is set but empty gives an empty path, which ReadAdminPolicy treats as no
    // policy.
    return chosen ? chosen : kDefaultPolicyPath;
}

AdminPolicy ReadAdminPolicy(const std::string& path) {
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, gives the empty policy without a
    // trace line.
    if (path.empty() || !std::filesystem::exists(path, error)) return {};
    XmlDoc document;
    std::string why;
    if (!document.LoadFile(path)) {
        why = "it does not parse";
    } else if (const tinyxml2::XMLElement* root = document.Document()->RootElement();
               std::string(root->Name()) != kPolicyElement) {
        why = "its root element is not <policy>";
    } else if (std::optional<AdminPolicy> policy = PolicyOf(*root, why)) {
        platform::Trace("#Dudu#administrator's policy " + path + " in force");
        return *policy;
    }
    platform::Trace("#Dudu#administrator's policy " + path + " ignored: " + why);
    return {};
}

}  // namespace vesker

/*
 * Builds the ordered field lists of the launch, sales and update-traffic documents from the
 * phone's DeviceInfo, a given clock value and the machine probes. Find, ValueOr and
 * AppendIfPresent are the three ways a DeviceInfo key is read: as a pointer to its value, as its
 * value or a fallback, and as a field added only when the key exists.
 */
#include "stats/stats_documents.h"

#include "stats/stats_endpoints.h"
#include "sysinfo/system_probes.h"

namespace vesker {

namespace {

const std::string* Find(const DeviceInfo& info, const std::string& key) {
    auto entry = info.find(key);
    return entry == info.end() ? nullptr : &entry->second;
}

std::string ValueOr(const DeviceInfo& info, const std::string& key, std::string fallback) {
    const std::string* value = Find(info, key);
    return value != nullptr ? *value : std::move(fallback);
}

void AppendIfPresent(KeyValueList& fields, const char* field, const DeviceInfo& info, const std::string& key) {
    if (const std::string* value = Find(info, key)) fields.emplace_back(field, *value);
}

void AppendPhone(KeyValueList& fields, const DeviceInfo& info) {
    AppendIfPresent(fields, "model", info, "DEVICE");
    AppendIfPresent(fields, "imei", info, "IMEI");
}

}  // namespace

KeyValueList LaunchFields(const DeviceInfo& info, std::int64_t secondsSinceEpoch) {
    KeyValueList fields = {{"type", "pc-launch"}, {"appid", std::string(kApplicationKey)}};
    AppendIfPresent(fields, "app_version", info, "APPVER");
    // The MAC address is probed even when IMEI is present, because it is evaluated as an argument
    // before the lookup. The phone's IMEI, when given, wins as "did".
    fields.emplace_back("did", ValueOr(info, "IMEI", GetMacAddressText()));
    fields.emplace_back("market", "pc");
    fields.emplace_back("count", "1");
    // Unlike AppendPhone, the launch document always carries "model", which is empty when DEVICE
    // is absent.
    fields.emplace_back("model", ValueOr(info, "DEVICE", ""));
    fields.emplace_back("sdk_version", "23");
    // Seconds are counted from kStatsTimeBase, so a clock value of 949363300 gives "100".
    fields.emplace_back("times", std::to_string(secondsSinceEpoch - kStatsTimeBase));
    return fields;
}

KeyValueList SalesFields(const DeviceInfo& info) {
    KeyValueList fields = {{"type", "pc"}, {"appversion", "3"}, {"did", GetMacAddressText()}, {"os", GetOsDescription()}};
    AppendPhone(fields, info);
    return fields;
}

KeyValueList UpdateTrafficFields(const DeviceInfo& info, const std::string& installedVersion) {
    KeyValueList fields = {{"type", "pc"},          {"curversion", installedVersion},
                           {"preversion", ""},      {"preversioncode", ""},
                           {"curversioncode", ""},  {"did", GetMacAddressText()},
                           {"os", GetOsDescription()}};
    AppendPhone(fields, info);
    return fields;
}

}  // namespace vesker

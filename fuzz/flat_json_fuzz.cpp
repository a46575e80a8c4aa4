// The statistics documents: whatever text the suite or the system hands in, the flat JSON
// built from it parses as one object holding exactly the fields given, in their order, and is
// well-formed UTF-8.
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "stats/flat_json.h"
#include "stats/stats_documents.h"

namespace vesker::fuzz {
namespace {

// Records what a strict JSON reader sees; any value but a string is out of place.
class FieldRecorder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return Unexpected(); }
    bool boolean(bool) override { return Unexpected(); }
    bool number_integer(number_integer_t) override { return Unexpected(); }
    bool number_unsigned(number_unsigned_t) override { return Unexpected(); }
    bool number_float(number_float_t, const string_t&) override { return Unexpected(); }
    bool binary(binary_t&) override { return Unexpected(); }
    bool start_array(std::size_t) override { return Unexpected(); }
    bool end_array() override { return Unexpected(); }
    bool start_object(std::size_t) override {
        ++objects;
        return objects == 1;
    }
    bool end_object() override { return true; }
    bool key(string_t& name) override {
        fields.emplace_back(name, std::string());
        return true;
    }
    bool string(string_t& text) override {
        if (fields.empty() || valueSeen.size() != fields.size() - 1) return Unexpected();
        fields.back().second = text;
        valueSeen.push_back(true);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    int objects = 0;
    KeyValueList fields;
    std::vector<bool> valueSeen;

private:
    bool Unexpected() { return false; }
};

// Well-formed text comes out as it went in; any other turns into some well-formed text.
bool SameText(const std::string& given, const std::string& read) {
    return IsUtf8(given) ? read == given : IsUtf8(read);
}

void CheckDocument(const KeyValueList& fields) {
    const std::string json = BuildFlatJson(fields);
    FUZZ_CHECK(g_utf8_validate_len(json.data(), json.size(), nullptr));  // no raw zero byte either
    FieldRecorder recorder;
    FUZZ_CHECK(nlohmann::json::sax_parse(json, &recorder, nlohmann::json::input_format_t::json, true));
    FUZZ_CHECK(recorder.objects == 1 && recorder.fields.size() == fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        FUZZ_CHECK(SameText(fields[i].first, recorder.fields[i].first));
        FUZZ_CHECK(SameText(fields[i].second, recorder.fields[i].second));
    }
}

DeviceInfo ConsumeDeviceInfo(FuzzedDataProvider& input) {
    static const char* const kKeys[] = {"APPVER", "IMEI", "DEVICE", "OTHER"};
    DeviceInfo info;
    const int count = input.ConsumeIntegralInRange(0, 5);
    for (int i = 0; i < count; ++i) {
        const char* key = kKeys[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)];
        info.emplace(key, input.ConsumeRandomLengthString(128));
    }
    return info;
}

KeyValueList ConsumeFields(FuzzedDataProvider& input) {
    KeyValueList fields;
    while (input.remaining_bytes() > 0) {
        std::string key = input.ConsumeRandomLengthString(64);
        fields.emplace_back(std::move(key), input.ConsumeRandomLengthString(256));
    }
    return fields;
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker::fuzz;
    FuzzedDataProvider input(data, size);
    const vesker::DeviceInfo info = ConsumeDeviceInfo(input);
    const std::string installed = input.ConsumeRandomLengthString(32);
    const auto seconds = input.ConsumeIntegralInRange<std::int64_t>(0, std::int64_t{1} << 40);  // a clock's reading
    CheckDocument(vesker::LaunchFields(info, seconds));
    CheckDocument(vesker::SalesFields(info));
    CheckDocument(vesker::UpdateTrafficFields(info, installed));
    CheckDocument(ConsumeFields(input));
    return 0;
}

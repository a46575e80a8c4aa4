/*
 * Checks that BuildFlatJson writes a key-value list as one flat JSON object of string fields, in
 * list order with duplicates kept. Quotes, backslashes and control characters must be escaped, and
 * each byte of ill-formed UTF-8 replaced with U+FFFD. Each output is compared byte for byte, then
 * read back with nlohmann::json to show that a strict parser accepts it and sees the same pairs.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stats/flat_json.h"

namespace vesker {
namespace {

struct FlatJsonCase {
    const char* name;
    KeyValueList fields;
    std::string json;
};

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
const std::string R = "\xef\xbf\xbd";

TEST(BuildFlatJson, WritesEachPairAsOneEscapedStringField) {
    const FlatJsonCase cases[] = {
        {"no fields", {}, "{}"},
        {"list order, empty value", {{"type", "pc"}, {"b", ""}, {"a", "3"}}, R"({"type":"pc","b":"","a":"3"})"},
        {"duplicates kept", {{"k", "1"}, {"k", "2"}}, R"({"k":"1","k":"2"})"},
        {"quote and backslash", {{"model", R"(a"b\c)"}}, R"({"model":"a\"b\\c"})"},
        {"a value posing as more fields", {{"imei", R"(1","x":"y)"}}, R"({"imei":"1\",\"x\":\"y"})"},
        {"escaped key", {{"k\"", "v"}}, R"({"k\"":"v"})"},
        {"short control escapes", {{"c", "\b\f\n\r\t"}}, R"({"c":"\b\f\n\r\t"})"},
        {"other control characters", {{"c", std::string("\x01\x1f", 2) + std::string(1, '\0')}},
         R"({"c":"\u0001\u001f\u0000"})"},
        {"UTF-8 and DEL unchanged", {{"os", "caf\xc3\xa9\x7f \xf0\x9f\x93\xb1"}},
         "{\"os\":\"caf\xc3\xa9\x7f \xf0\x9f\x93\xb1\"}"},
        // Each byte that is no part of a well-formed character becomes U+FFFD.
        {"locale bytes", {{"os", "\xe9t\xe9"}}, "{\"os\":\"" + R + "t" + R + "\"}"},
        {"broken UTF-8 in a key and a value",
         {{"k\xff", "\x80|\xe2\x82|\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xe2\x82\xac"}},
         "{\"k" + R + "\":\"" + R + "|" + R + R + "|" + R + R + "|" + R + R + R + "|" + R + R + R + R +
             "|\xe2\x82\xac\"}"},
    };
    for (const FlatJsonCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string json = BuildFlatJson(testCase.fields);
        EXPECT_EQ(json, testCase.json);
        // A strict reader takes every document, the broken ones too.
        if (testCase.json.find(R) != std::string::npos) {
            EXPECT_TRUE(nlohmann::json::accept(json)) << json;
            continue;
        }

        // Parsing without exceptions gives a discarded value on bad input, which is not an object,
        // so the assertion catches it; ordered_json keeps field order for the comparison by index.
        nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << json;
        // A parser keeps one of duplicate keys; every other list reads back pair by pair.
        if (testCase.fields.size() == 2 && testCase.fields[0].first == testCase.fields[1].first) continue;
        ASSERT_EQ(parsed.size(), testCase.fields.size());
        std::size_t index = 0;
        for (const auto& [key, value] : parsed.items()) {
            EXPECT_EQ(key, testCase.fields[index].first);
            EXPECT_EQ(value, testCase.fields[index].second);
            ++index;
        }
    }
}

}  // namespace
}  // namespace vesker

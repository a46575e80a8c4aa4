#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipe/request_text.h"

namespace vesker {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(TrimSpaces, DropsOnlyOuterSpaces) {
    const std::vector<TextCase> cases = {
        {"  a b  ", "a b"}, {"    ", ""}, {"", ""}, {"\ta\n", "\ta\n"}, {" \r\n ", "\r\n"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(TrimSpaces(c.input), c.expected) << '[' << c.input << ']';
}

TEST(GetCommandName, TakesTheQuotedNameBeforeTheFirstColon) {
    const std::vector<TextCase> cases = {
        {R"({"UPDATE":"Auto"})", R"("UPDATE")"},
        {R"({'UPDATE':'Auto'})", "'UPDATE'"},
        {R"(  { "INIT" : {"habit":{"a":"1"}} }  )", R"("INIT")"},
        {R"({UPDATE:"Auto"})", "UPDATE"},
        {R"({"UPDATE"})", R"("UPDATE")"},  // no colon: all that is inside
        {R"({"UPDATE":)", R"("UPDATE")"},  // the last character goes whatever it is
        {"{", ""},
        {"", ""},
        {R"(["UPDATE":"Auto"])", ""},
        {"\t{\"UPDATE\":\"Auto\"}", ""},
        {"\n{\"UPDATE\":\"Auto\"}", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(GetCommandName(c.input), c.expected) << c.input;
}

TEST(GetCommandArgument, TakesTheTextAfterTheColonInsideTheInnerObject) {
    const std::vector<TextCase> cases = {
        {R"({ "INIT" : {"habit":{"a":"1"}} })", R"({"a":"1"})"},
        {R"({"INIT":{"habit":"plain"}})", R"("plain")"},
        {R"({"INIT":{"x":{}}})", "{}"},
        {R"({"INIT":{"x":"ab"}})", R"("ab")"},
        {R"({"INIT":{"a":"1","b":{"c":2}}})", R"("1","b":{"c":2})"},
        {R"({"INIT":"flat"})", R"("flat")"},  // no inner object: the second cut finds no braces
        {R"("INIT":"x")", R"("x")"},           // no braces at all
        {"x} y {z:w", "w"},                    // the only closing brace stands before the opening one
        {"", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(GetCommandArgument(c.input), c.expected) << c.input;
}

struct DeviceCase {
    std::string request;
    DeviceInfo expected;
};

TEST(ParseDeviceInfo, CutsItemsAtCommasColonsAndDoubleQuotes) {
    const std::vector<DeviceCase> cases = {
        {R"({"DEVICE_INFO":{"IMEI":"1","DEVICE":"X","APPVER":"2"}})",
         {{"IMEI", "1"}, {"DEVICE", "X"}, {"APPVER", "2"}}},
        {R"( {"DEVICE_INFO": { "IMEI" : " 1 " , "DEVICE":"K 40"} } )", {{"IMEI", "1"}, {"DEVICE", "K 40"}}},
        {R"({"DEVICE_INFO":{"IMEI":"1","IMEI":"2"}})", {{"IMEI", "1"}}},
        {R"({"DEVICE_INFO":{"DEVICE":"A,B"}})", {{"DEVICE", "A"}, {"", ""}}},
        {R"({"DEVICE_INFO":{"X"}})", {{"X", "X"}}},
        {R"({"DEVICE_INFO":{"IMEI":"1",,"APPVER":"2"}})", {{"IMEI", "1"}, {"", ""}, {"APPVER", "2"}}},
        {R"({'DEVICE_INFO':{'IMEI':'1'}})", {{"'IMEI'", "'1'"}}},
        {R"({"DEVICE_INFO":{"URL":"http://x:8/a"}})", {{"URL", "http://x:8/a"}}},
        {R"({"DEVICE_INFO":{}})", {}},
        {R"({"DEVICE_INFO":})", {}},  // nothing after the colon: no device information
        {R"({"DEVICE_INFO":)", {{"", ""}}},  // the colon went as the last character
        {"{}", {}},
        {"{", {}},
        {"", {}},
        {R"(x{"DEVICE_INFO":{"IMEI":"1"}})", {}},
        {"\t{\"DEVICE_INFO\":{\"IMEI\":\"1\"}}", {}},
        // Missing colon or brace: positions wrap, the rest of the text is read.
        {R"({"IMEI"})", {{"", ""}}},
        {R"({"DEVICE_INFO":{"IMEI":"1")", {{"IMEI", "1"}}},
    };
    for (const DeviceCase& c : cases) EXPECT_EQ(ParseDeviceInfo(c.request), c.expected) << c.request;
}

}  // namespace
}  // namespace vesker

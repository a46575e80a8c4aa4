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

TEST(ParseDeviceInfo, DecodesEscapesAfterCutting) {
    const std::vector<DeviceCase> cases = {
        {R"({"DEVICE_INFO":{"IMEI":"A\\B","DEVICE":"x\"y"}})", {{"IMEI", R"(A\B)"}, {"DEVICE", R"(x"y)"}}},
        {R"({"DEVICE_INFO":{"DEVICE":"end\""}})", {{"DEVICE", R"(end")"}}},
        {R"({"DEVICE_INFO":{"IM\u0045I":"1"}})", {{"IMEI", "1"}}},
        // Escaped, a comma or colon is part of the value; written plainly, it still cuts.
        {R"({"DEVICE_INFO":{"DEVICE":"A\u002cB","URL":"h\u003a1"}})", {{"DEVICE", "A,B"}, {"URL", "h:1"}}},
        // Spaces are trimmed from the text as sent; an escaped space is decoded after that.
        {R"({"DEVICE_INFO":{"DEVICE":" \u0020K \t"}})", {{"DEVICE", " K \t"}}},
        {R"({"DEVICE_INFO":{"DEVICE":"caf\u00e9"}})", {{"DEVICE", "caf\xC3\xA9"}}},
        {R"({"DEVICE_INFO":{"DEVICE":"bad\x"}})", {{"DEVICE", R"(bad\x)"}}},
    };
    for (const DeviceCase& c : cases) EXPECT_EQ(ParseDeviceInfo(c.request), c.expected) << c.request;
}

TEST(DecodeJsonEscapes, DecodesTheStandardEscapesIntoUtf8) {
    const std::vector<TextCase> cases = {
        {"plain text", "plain text"},
        {"", ""},
        {R"(A\\B)", R"(A\B)"},
        {R"(x\"y)", R"(x"y)"},
        {R"(a\/b)", "a/b"},
        {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
        {R"(\\\\)", R"(\\)"},
        {R"(\\n)", R"(\n)"},  // an escaped backslash, then a plain n
        {R"(\u0041\u00e9\u00E9)", "A\xC3\xA9\xC3\xA9"},
        {R"(\u20AC)", "\xE2\x82\xAC"},
        {R"(\u07ff\u0800\uFFFF)", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
        {R"(a\u0000b)", std::string("a\0b", 3)},
        {"\xE4\xB8\xAD\\u4e2d", "\xE4\xB8\xAD\xE4\xB8\xAD"},  // bytes over 0x7f pass as they are
    };
    for (const TextCase& c : cases) EXPECT_EQ(DecodeJsonEscapes(c.input), c.expected) << c.input;
}

TEST(DecodeJsonEscapes, KeepsABadEscapeAsItCame) {
    const std::vector<TextCase> cases = {
        {R"(\x)", R"(\x)"},
        {R"(a\)", R"(a\)"},
        {R"(\)", R"(\)"},
        {R"(\\\)", R"(\\)"},                                    // an escaped backslash, then a lone one at the end
        {R"(\u)", R"(\u)"},
        {R"(\u12)", R"(\u12)"},
        {R"(\u12G4)", R"(\u12G4)"},
        {R"(\u-123)", R"(\u-123)"},
        {R"(\uD83D)", R"(\uD83D)"},                             // high surrogate at the end
        {R"(\uD83Dx)", R"(\uD83Dx)"},                           // high surrogate, no escape after it
        {R"(\uD83D\u0041)", R"(\uD83DA)"},                      // high surrogate, then no low one
        {R"(\uD83D\uD83D\uDE00)", "\\uD83D\xF0\x9F\x98\x80"},   // the second high one pairs
        {R"(\uDE00)", R"(\uDE00)"},                             // low surrogate alone
        {R"(\uD83D\uDE0)", R"(\uD83D\uDE0)"},                   // partner cut short
        {R"(\x\n)", "\\x\n"},                                   // decoding goes on after a bad escape
    };
    for (const TextCase& c : cases) EXPECT_EQ(DecodeJsonEscapes(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vesker

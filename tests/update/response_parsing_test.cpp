/*
 * Tests how UpdateProtocol reads an update server's XML answer. HasNewVersion decides whether an
 * offer stands, and ParseUpdateInfo copies elements and the first UpdateFile's attributes into an
 * UpdateInfo in a fixed key order. IsFullPackage judges the package by the offer's Size.
 * UpdateInfo is a map that keeps insertion order and the first value for each key, so keys present
 * before parsing keep their values. Only parsing is exercised here.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "update/update_protocol.h"

namespace vesker {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Only parsing methods are called, so the protocol is built with an empty folder path.
UpdateProtocol Protocol() { return UpdateProtocol(std::wstring()); }

// ParseUpdateInfo reports success even for an empty or malformed response (see
// OnlyExistingElementsAreRead), so Parse checks only that and returns the entries in insertion
// order.
Entries Parse(const std::string& response) {
    UpdateInfo info;
    EXPECT_TRUE(Protocol().ParseUpdateInfo(response, info));
    return info.Entries();
}

// A key with an empty value still counts as present. Get returns "" both for that and for a
// missing key, so only Contains tells them apart.
TEST(UpdateInfoMap, FirstInsertionWinsAndOrderIsKept) {
    UpdateInfo info;
    EXPECT_TRUE(info.Insert("Version", "2.1"));
    EXPECT_TRUE(info.Insert("Size", ""));
    EXPECT_FALSE(info.Insert("Version", "9.9"));
    EXPECT_FALSE(info.Insert("Size", "20"));
    EXPECT_EQ(info.Get("Version"), "2.1");
    EXPECT_EQ(info.Get("Size"), "");
    EXPECT_TRUE(info.Contains("Size"));
    EXPECT_FALSE(info.Contains("MD5"));
    EXPECT_EQ(info.Get("MD5"), "");
    EXPECT_EQ(info.Entries(), (Entries{{"Version", "2.1"}, {"Size", ""}}));
}

// Going by the cases, the answer is true only when a well-formed document has an element named
// exactly UpdateFile at any depth and no ErrMsg anywhere, in either order. Lower-case errmsg does
// not count against an offer.
TEST(UpdateHasNewVersion, OfferWithoutErrMsgOnly) {
    const struct {
        const char* name;
        std::string response;
        bool offered;
    } cases[] = {
        {"offer", R"(<Response><UpdateFile Version="2.1" Size="20"/></Response>)", true},
        {"offer without attributes", "<Response><UpdateFile/></Response>", true},
        {"offer as the root", "<UpdateFile/>", true},
        {"up to date", "<Response><ErrMsg>no Version</ErrMsg></Response>", false},
        {"ErrMsg and UpdateFile", R"(<Response><ErrMsg>no Version</ErrMsg><UpdateFile Version="2.1"/></Response>)",
         false},
        {"UpdateFile before ErrMsg", R"(<Response><UpdateFile Version="2.1"/><ErrMsg/></Response>)", false},
        {"empty ErrMsg deep", "<r><UpdateFile/><a><b><ErrMsg></ErrMsg></b></a></r>", false},
        {"nested deep", "<a><b><c><d><e><UpdateFile Version=\"3\"/></e></d></c></b></a>", true},
        {"neither", "<Response><Description>x</Description></Response>", false},
        {"names are case-sensitive", "<Response><updatefile/><UPDATEFILE/></Response>", false},
        {"errmsg in other case does not count", "<Response><errmsg/><UpdateFile/></Response>", true},
        {"malformed", R"(<Response><UpdateFile Version="2.1"></Response>)", false},
        {"malformed with ErrMsg", "<Response><UpdateFile/><ErrMsg>", false},
        {"not XML", "HTTP error 500", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Protocol().HasNewVersion(c.response), c.offered) << c.name;
}

// Elements come first: Description, then URL. Then come the offer's attributes, read as FileName,
// Size, OperatingSystem, Version, MD5 and FilePath. The attribute Filename is stored as FileName
// and the attribute URL as FilePath. The unknown attribute kitty is dropped, &amp; is decoded, and
// the Description attribute is ignored because the element exists.
TEST(UpdateParseUpdateInfo, InsertsInTheFixedOrderWithRenamedKeys) {
    const std::string response =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<Response><URL>http://example.test/notes</URL>)"
        R"(<UpdateFile URL="http://dl.example.test/pkg/" MD5="0123abcd" Version="2.1" OperatingSystem="Win"
                       Size="25MB" Description="attribute notes" Filename="Suite_2.1.exe" kitty=""/>)"
        R"(<Description>New &amp; better</Description></Response>)";
    EXPECT_EQ(Parse(response), (Entries{
                                   {"Description", "New & better"},
                                   {"URL", "http://example.test/notes"},
                                   {"FileName", "Suite_2.1.exe"},
                                   {"Size", "25MB"},
                                   {"OperatingSystem", "Win"},
                                   {"Version", "2.1"},
                                   {"MD5", "0123abcd"},
                                   {"FilePath", "http://dl.example.test/pkg/"},
                               }));
}

// Without a Description element, the attribute supplies Description right after FileName. Keys for
// missing attributes are still inserted, empty.
TEST(UpdateParseUpdateInfo, DescriptionAttributeCountsOnlyWithoutTheElement) {
    // No element: the attribute is inserted at its own step, after FileName.
    EXPECT_EQ(Parse(R"(<r><UpdateFile Description="from attribute" Filename="f"/></r>)"),
              (Entries{{"FileName", "f"},
                       {"Description", "from attribute"},
                       {"Size", ""},
                       {"OperatingSystem", ""},
                       {"Version", ""},
                       {"MD5", ""},
                       {"FilePath", ""}}));

    // An empty Description element still wins over the attribute, and it keeps first place in the
    // entries.
    UpdateInfo info;
    Protocol().ParseUpdateInfo(R"(<r><Description/><UpdateFile Description="from attribute"/></r>)", info);
    EXPECT_TRUE(info.Contains("Description"));
    EXPECT_EQ(info.Get("Description"), "") << "an empty element wins over the attribute";
    EXPECT_EQ(info.Entries().front().first, "Description");

    // Assigning a fresh UpdateInfo clears earlier entries, since Insert would otherwise keep the
    // old values. The element is found even when it is nested deeper and comes after UpdateFile.
    info = UpdateInfo();
    Protocol().ParseUpdateInfo(R"(<r><UpdateFile Description="attr"/><x><Description>element</Description></x></r>)",
                               info);
    EXPECT_EQ(info.Get("Description"), "element") << "wherever the element stands";
}

// Once there is an offer, its seven attribute keys are always inserted, empty where missing. URL
// appears only when its element exists.
TEST(UpdateParseUpdateInfo, OfferWithoutAttributesGivesSevenEmptyKeys) {
    EXPECT_EQ(Parse("<r><UpdateFile/></r>"), (Entries{{"FileName", ""},
                                                     {"Description", ""},
                                                     {"Size", ""},
                                                     {"OperatingSystem", ""},
                                                     {"Version", ""},
                                                     {"MD5", ""},
                                                     {"FilePath", ""}}));
}

// Elements are inserted only when present. An ErrMsg-only answer gives no keys, and a malformed
// document gives nothing at all rather than part of its content.
TEST(UpdateParseUpdateInfo, OnlyExistingElementsAreRead) {
    EXPECT_EQ(Parse("<r><URL>u</URL><Description>d</Description></r>"),
              (Entries{{"Description", "d"}, {"URL", "u"}}));
    EXPECT_EQ(Parse("<r><ErrMsg>no Version</ErrMsg></r>"), Entries{});
    EXPECT_EQ(Parse(R"(<r><UpdateFile Version="2.1"></r>)"), Entries{}) << "malformed";
    EXPECT_EQ(Parse(""), Entries{});
}

// Only the first UpdateFile in document order supplies attributes, even when it is nested deeper.
// The second offer's MD5 and URL are not read.
TEST(UpdateParseUpdateInfo, FirstOfferCountsWhereverItStands) {
    const std::string response =
        R"(<a><b><c><UpdateFile Version="2.1" Filename="first.exe" Size="30"/></c></b>)"
        R"(<UpdateFile Version="9.9" Filename="second.exe" Size="5" MD5="m2" URL="u2"/></a>)";
    UpdateInfo info;
    Protocol().ParseUpdateInfo(response, info);
    EXPECT_EQ(info.Get("Version"), "2.1");
    EXPECT_EQ(info.Get("FileName"), "first.exe");
    EXPECT_EQ(info.Get("Size"), "30");
    EXPECT_EQ(info.Get("MD5"), "") << "nothing comes from the second offer";
    EXPECT_EQ(info.Get("FilePath"), "");
}

// FileName, url and Md5 differ from the expected names Filename, URL and MD5, so none of them is
// read.
TEST(UpdateParseUpdateInfo, AttributeNamesAreCaseSensitive) {
    UpdateInfo info;
    Protocol().ParseUpdateInfo(R"(<r><UpdateFile FileName="wrong.exe" url="x" Md5="y"/></r>)", info);
    EXPECT_EQ(info.Get("FileName"), "");
    EXPECT_EQ(info.Get("FilePath"), "");
    EXPECT_EQ(info.Get("MD5"), "");
}

// A key inserted before parsing keeps both its value and its first place.
TEST(UpdateParseUpdateInfo, KeysAlreadyPresentKeepTheirValues) {
    UpdateInfo info;
    info.Insert("Version", "kept");
    EXPECT_TRUE(Protocol().ParseUpdateInfo(R"(<r><UpdateFile Version="2.1"/></r>)", info));
    EXPECT_EQ(info.Get("Version"), "kept");
    EXPECT_EQ(info.Entries().front(), (std::pair<std::string, std::string>("Version", "kept")));
}

// The size is read like atoi and counts as full from 20 up. Leading white space and one sign are
// skipped, then digits are read until the first non-digit. So "19.9" gives 19, "2 0" gives 2, and
// "- 30", "MB20" and "" give 0. An overlong number still counts as full. Tab, line feed and
// carriage return are written as character references so they reach the value as those characters.
TEST(UpdateIsFullPackage, SizeReadLikeAtoiFromTwentyUp) {
    const struct {
        const char* size;  // null: no Size attribute
        bool full;
    } cases[] = {
        {"20", true},
        {"20MB", true},
        {"21", true},
        {"020", true},
        {"+20", true},
        {" 25", true},
        {"&#9;&#10;&#13; 25", true},  // tab, line feed, carriage return, blank
        {"99999999999999999999", true},
        {"19", false},
        {"19.9", false},
        {"19MB", false},
        {"2 0", false},
        {"-30", false},
        {"- 30", false},
        {"abc", false},
        {"MB20", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // The missing case uses an UpdateFile with no attributes at all.
        const std::string offer =
            c.size ? std::string("<r><UpdateFile Version=\"2\" Size=\"") + c.size + "\"/></r>" : "<r><UpdateFile/></r>";
        EXPECT_EQ(IsFullPackage(offer), c.full) << (c.size ? c.size : "(missing)");
    }
}

// An answer with no offer, or a malformed one, counts as differential. With two offers, only the
// first one's Size of 40 decides.
TEST(UpdateIsFullPackage, NoOfferOrMalformedIsDifferential) {
    EXPECT_FALSE(IsFullPackage("<r><ErrMsg>no Version</ErrMsg></r>"));
    EXPECT_FALSE(IsFullPackage(R"(<r><UpdateFile Size="40"></r>)"));
    EXPECT_FALSE(IsFullPackage(""));
    EXPECT_TRUE(IsFullPackage(R"(<r><UpdateFile Size="40"/><UpdateFile Size="1"/></r>)")) << "first offer";
}

}  // namespace
}  // namespace vesker

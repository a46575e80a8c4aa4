/*
 * Checks the clientinfo request that UpdateProtocol::BuildCheckRequest builds from an updater
 * folder's config/local.xml. Each test makes a scratch folder, may write a profile, and compares
 * the request byte for byte with a golden file or with the text Printed lays out from expected
 * child name/value pairs. ChildrenOf parses a request back into those pairs, so values can be
 * checked once the printer's escaping is undone. kWithoutProfile is the baseline that an absent or
 * unreadable profile must give, and profile tests change only the entries they expect to differ.
 */
#include "update/update_protocol.h"

#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/xml_doc.h"
#include "support/scratch_folder.h"
#include "util/text_codec.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::ScratchFolder;
using test::WriteTextFile;

using Children = std::vector<std::pair<std::string, std::string>>;

// Folder of the golden and profile files, taken from the VESKER_UPDATE_TEST_DATA macro.
const std::string kDataFolder = VESKER_UPDATE_TEST_DATA;

// An updater folder (ending with "/") whose config/local.xml the request reads.
struct UpdaterFolder {
    ScratchFolder scratch;
    // Appending an empty component leaves a trailing separator; scratch is declared first, so it
    // exists when this initializer runs.
    std::string path = scratch / "";

    void WriteProfile(const std::string& content) const {
        // The config folder is made only here, so a test that writes no profile can check that
        // building a request never creates it.
        fs::create_directories(scratch / "config");
        WriteTextFile(scratch / "config/local.xml", content);
    }
    // Taken by value so a test can prefill it and see that BuildCheckRequest appends instead of
    // replacing; a fresh UpdateProtocol is built for each call.
    std::string Request(std::string output = {}) const {
        UpdateProtocol(AnsiToWide(path)).BuildCheckRequest(output);
        return output;
    }
};

// Names and texts of the root's children, in order.
Children ChildrenOf(const std::string& request) {
    XmlDoc document;
    EXPECT_TRUE(document.LoadText(request)) << request;
    Children children;
    const tinyxml2::XMLElement* root = document.Document()->RootElement();
    if (!root) return children;
    EXPECT_STREQ(root->Name(), "clientinfo");
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        EXPECT_EQ(e->FirstAttribute(), nullptr) << e->Name();
        // GetText gives null for an element with no text, such as <device></device>, which is
        // recorded as an empty value.
        children.emplace_back(e->Name(), e->GetText() ? e->GetText() : "");
    }
    return children;
}

// The request as the printer lays it out, built here by hand from the children.
std::string Printed(const Children& children) {
    // Printed escapes nothing, so it stands only for requests whose values hold none of &, < or >.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clientinfo>\n";
    for (const auto& [name, value] : children) text += "    <" + name + ">" + value + "</" + name + ">\n";
    return text + "</clientinfo>\n";
}

// Seventeen children in request order; the comparisons are positional, so any reordering in the
// request fails these tests.
const Children kWithoutProfile = {
    {"operatingsystem", ""}, {"device", ""},         {"softwareversion", ""}, {"unsignedid", ""},
    {"clientgroup", "95002"}, {"language", ""},      {"Architecture", "x86"}, {"OSCalSize", "32bit"},
    {"whetherauto", "1"},    {"extendParam", ""},    {"firmwareversion", ""}, {"auth", ""},
    {"WinInISOVersion", ""}, {"MacInISOVersion", ""}, {"LinInISOVersion", ""}, {"OSLanguage", "2052"},
    {"Generation", ""},
};

TEST(UpdateCheckRequest, MatchesTheGoldenFileWithPrinterEscaping) {
    UpdaterFolder updater;
    updater.WriteProfile(ReadTextFile(kDataFolder + "/local_profile_full.xml"));
    const std::string golden = ReadTextFile(kDataFolder + "/check_request_golden.xml");
    ASSERT_FALSE(golden.empty());

    EXPECT_EQ(updater.Request(), golden);
    EXPECT_EQ(updater.Request("before|"), "before|" + golden) << "the request is appended";

    // The golden file itself holds what the table asks for.
    EXPECT_EQ(golden.rfind("<?xml", 0), 0u) << "no byte-order mark";
    // Empty elements are written as an open and a close tag, never self-closed.
    EXPECT_EQ(golden.find("/>"), std::string::npos);
    // Text escapes &, < and >, while double quotes stay as they are.
    EXPECT_NE(golden.find("<extendParam>Vesker &amp; Dudu &lt;beta&gt;</extendParam>"), std::string::npos);
    EXPECT_NE(golden.find("<device>K40R \"Pro\"</device>"), std::string::npos);
    Children children = ChildrenOf(golden);
    ASSERT_EQ(children.size(), 17u);
    // Parsed back, index 9 (extendParam) gives the unescaped text; indexes 2 and 16
    // (softwareversion and Generation) carry the same value.
    EXPECT_EQ(children[9], (std::pair<std::string, std::string>("extendParam", "Vesker & Dudu <beta>")));
    EXPECT_EQ(children[2].second, "3.1.0.7");
    EXPECT_EQ(children[16].second, "3.1.0.7");
}

TEST(UpdateCheckRequest, MissingProfileGivesSixEmptyValuesAndTheConstants) {
    UpdaterFolder updater;
    const std::string request = updater.Request();
    EXPECT_EQ(request, Printed(kWithoutProfile));
    EXPECT_EQ(ChildrenOf(request), kWithoutProfile);
    EXPECT_FALSE(fs::exists(updater.scratch / "config")) << "the request never creates the profile";
}

TEST(UpdateCheckRequest, UnreadableProfileCountsAsMissing) {
    // An empty file, an unclosed root, text that is not XML, and a well-formed document whose root
    // is not rootconfig each give the no-profile baseline.
    for (const std::string content : {"", "<rootconfig><device>K40R</device>", "not xml at all", "<other/>"}) {
        UpdaterFolder updater;
        updater.WriteProfile(content);
        EXPECT_EQ(updater.Request(), Printed(kWithoutProfile)) << content;
    }
}

TEST(UpdateCheckRequest, ProfileValuesGoWhereTheTableSays) {
    UpdaterFolder updater;
    updater.WriteProfile(
        "<rootconfig><macadd>m</macadd><osversion>o</osversion><softversion>s</softversion>"
        "<syslan>l</syslan><branch>b</branch><device>d</device><updatetime>u</updatetime>"
        "<ckset>1</ckset><autoset>0</autoset><newver>n</newver></rootconfig>");
    // osversion goes to operatingsystem, softversion to both softwareversion and Generation,
    // macadd to unsignedid, syslan to language and branch to extendParam; updatetime, ckset,
    // autoset and newver are not sent, so whetherauto stays 1 although autoset is 0.
    Children expected = kWithoutProfile;
    for (auto& [name, value] : expected) {
        if (name == "operatingsystem") value = "o";
        if (name == "device") value = "d";
        if (name == "softwareversion" || name == "Generation") value = "s";
        if (name == "unsignedid") value = "m";
        if (name == "language") value = "l";
        if (name == "extendParam") value = "b";
    }
    EXPECT_EQ(updater.Request(), Printed(expected));
}

TEST(UpdateCheckRequest, EmptyAndSelfClosedProfileElementsAreSentAsOpenAndCloseTags) {
    UpdaterFolder updater;
    // device is self-closed and branch is empty, yet both reach the request as open/close pairs,
    // and softversion still fills Generation.
    updater.WriteProfile("<rootconfig><device/><branch></branch><softversion>1.0</softversion></rootconfig>");
    const std::string request = updater.Request();
    EXPECT_EQ(request.find("/>"), std::string::npos) << request;
    EXPECT_NE(request.find("\n    <device></device>\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\n    <extendParam></extendParam>\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\n    <Generation>1.0</Generation>\n"), std::string::npos) << request;
}

TEST(UpdateCheckRequest, EveryRequestReadsTheProfileAfresh) {
    UpdaterFolder updater;
    updater.WriteProfile("<rootconfig><device>first</device></rootconfig>");
    // One protocol object is reused: each call reads local.xml again, and once the file is deleted
    // the request falls back to the baseline.
    const UpdateProtocol protocol(AnsiToWide(updater.path));
    std::string first;
    protocol.BuildCheckRequest(first);
    updater.WriteProfile("<rootconfig><device>second</device></rootconfig>");
    std::string second;
    protocol.BuildCheckRequest(second);
    EXPECT_NE(first.find("<device>first</device>"), std::string::npos);
    EXPECT_NE(second.find("<device>second</device>"), std::string::npos);
    fs::remove(updater.scratch / "config/local.xml");
    std::string third;
    protocol.BuildCheckRequest(third);
    EXPECT_EQ(third, Printed(kWithoutProfile));
}

}  // namespace
}  // namespace vesker

/*
 * Tests FindFiles and FileExists against a scratch folder with a download folder, an install
 * subfolder and four small files. FindFiles is given a wide-character pattern built from the
 * scratch root. It appends the matching names, in name order and without their folder, to the
 * caller's vector and returns 0, or returns -1 and leaves the vector as it was. The cases cover
 * "*" and "?", how ASCII case is treated and a pattern without wildcards.
 */
#include "util/file_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_folder.h"
#include "util/text_codec.h"

namespace vesker {
namespace {

using test::ScratchFolder;
using test::WriteTextFile;

class FileSearchTest : public testing::Test {
protected:
    ScratchFolder root;
    void SetUp() override {
        std::filesystem::create_directories(root / "download/install");
        // Among these, "c.zip.part" must not match "*.zip", and "notes" has no dot at all.
        for (const char* name : {"b.zip", "a.zip", "notes", "c.zip.part"}) WriteTextFile(root / ("download/" + std::string(name)), "x");
    }
    std::wstring Pattern(const std::string& relative) { return AnsiToWide(root / relative); }
};

TEST_F(FileSearchTest, MatchesWildCardsInNameOrder) {
    struct Case {
        const char* pattern;
        std::vector<std::wstring> names;
    } cases[] = {
        {"download/*.zip", {L"a.zip", L"b.zip"}},
        {"download/?.zip", {L"a.zip", L"b.zip"}},
        {"download/*.*", {L"a.zip", L"b.zip", L"c.zip.part", L"install", L"notes"}},
        {"download/*", {L"a.zip", L"b.zip", L"c.zip.part", L"install", L"notes"}},
        {"download/notes", {L"notes"}},
        {"download", {L"download"}},
    };
    for (const Case& c : cases) {
        // The list starts non-empty to show that matches are appended, not put in place of what
        // was there.
        std::vector<std::wstring> names{L"kept"};
        EXPECT_EQ(FindFiles(Pattern(c.pattern), names), 0) << c.pattern;
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected) << c.pattern;
    }
}

TEST_F(FileSearchTest, NoMatchGivesMinusOneAndLeavesTheList) {
    // "download/" has nothing after the separator, so it matches nothing, like the other two
    // patterns.
    for (const char* pattern : {"download/*.exe", "absent/*.zip", "download/"}) {
        std::vector<std::wstring> names{L"kept"};
        EXPECT_EQ(FindFiles(Pattern(pattern), names), -1) << pattern;
        EXPECT_EQ(names, std::vector<std::wstring>{L"kept"}) << pattern;
    }
}

TEST_F(FileSearchTest, WildCardsMatchAsciiLettersCaseBlindPlainNamesOnlyThemselves) {
    std::filesystem::create_directories(root / "mixed");
    // The last name is non-ASCII, and its wide form is what the expected list holds.
    for (const char* name : {"Pkg.ZIP", "MiXed.Zip", "README", "\xC3\x84rger.txt"}) WriteTextFile(root / ("mixed/" + std::string(name)), "x");
    struct Case {
        const char* pattern;
        std::vector<std::wstring> names;  // empty: no match, -1
    } cases[] = {
        {"mixed/*.zip", {L"MiXed.Zip", L"Pkg.ZIP"}},
        {"mixed/*.ZIP", {L"MiXed.Zip", L"Pkg.ZIP"}},
        {"mixed/p?g.*", {L"Pkg.ZIP"}},
        {"mixed/read*", {L"README"}},
        {"mixed/*rger.TXT", {L"\u00C4rger.txt"}},
        {"mixed/\xC3\xA4*", {}},  // only A to Z are case-blind
        {"mixed/Pkg.ZIP", {L"Pkg.ZIP"}},
        {"mixed/pkg.zip", {}},  // a plain name is one that can be opened as written
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> names;
        // The expected return is 0 exactly when some name is expected.
        EXPECT_EQ(FindFiles(Pattern(c.pattern), names), c.names.empty() ? -1 : 0) << c.pattern;
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

TEST_F(FileSearchTest, FileExists) {
    EXPECT_TRUE(FileExists(Pattern("download/install")));
    // A pattern with wildcards counts as existing when anything matches it. The folder "install"
    // also counts, and a missing file inside it does not.
    EXPECT_TRUE(FileExists(Pattern("download/*.zip")));
    EXPECT_FALSE(FileExists(Pattern("download/install/install.exe")));
}

}  // namespace
}  // namespace vesker

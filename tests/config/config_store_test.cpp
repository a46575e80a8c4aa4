/*
 * Tests ConfigStore against small XML files. Getters return the text of the first element or
 * attribute with their key, wherever it stands in the tree. Profile getters append to their
 * argument and report whether the key exists. Setters replace an element's content or append a new
 * element. Save writes four-space indented XML. A failed or missing Load leaves an empty store
 * that refuses both Set and Save. CreateDefault and Reset give a default document without writing
 * to disk. Member-pointer aliases let one table of cases drive each getter and setter.
 */
#include "config/config_store.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_current_folder.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::ScopedCurrentFolder;
using test::ScratchFolder;
using test::WriteTextFile;

using ConfigGetter = std::string (ConfigStore::*)() const;
using ProfileGetter = bool (ConfigStore::*)(std::string&) const;
using Setter = bool (ConfigStore::*)(const std::string&);

// Each call rewrites the same store.xml in the scratch folder, loads it, and expects success.
ConfigStore& LoadedFrom(ConfigStore& store, const ScratchFolder& scratch, const std::string& content) {
    WriteTextFile(scratch / "store.xml", content);
    EXPECT_TRUE(store.Load(scratch / "store.xml"));
    return store;
}

// The bool result is dropped, so a missing key and an empty one both give "".
std::string Read(const ConfigStore& store, ProfileGetter get) {
    std::string value;
    (store.*get)(value);
    return value;
}

TEST(ConfigStoreGetters, EachConfigurationGetterReadsItsOwnKey) {
    ScratchFolder scratch;
    ConfigStore store;
    LoadedFrom(store, scratch,
               "<rootconfig><url>u1</url><defurl>u2</defurl><downloadPath>./dl</downloadPath>"
               "<http CONNECT_TIMEOUT=\"10\" RETRY_CONNECT_TIMES=\"5\" LOG=\"1\"/>"
               "<setting MOT=\"1x\"/><url_detail>d</url_detail></rootconfig>");
    const struct {
        const char* key;
        ConfigGetter get;
        const char* expected;
    } cases[] = {
        {"url", &ConfigStore::GetUrl, "u1"},
        {"defurl", &ConfigStore::GetDefUrl, "u2"},
        {"downloadPath", &ConfigStore::GetDownloadPath, "./dl"},
        {"CONNECT_TIMEOUT", &ConfigStore::GetConnectTimeout, "10"},
        {"RETRY_CONNECT_TIMES", &ConfigStore::GetRetryConnectTimes, "5"},
        {"LOG", &ConfigStore::GetLogSwitch, "1"},
        {"MOT", &ConfigStore::GetMot, "1x"},
        {"url_detail", &ConfigStore::GetUrlDetail, "d"},
    };
    // Calls each getter through its member pointer.
    for (const auto& c : cases) EXPECT_EQ((store.*c.get)(), c.expected) << c.key;
}

TEST(ConfigStoreGetters, HttpElementWithConnectTimeoutOnly) {
    ScratchFolder scratch;
    ConfigStore store;
    LoadedFrom(store, scratch, "<rootconfig><http CONNECT_TIMEOUT=\"10\"/></rootconfig>");
    EXPECT_EQ(store.GetConnectTimeout(), "10");
    // Attributes missing from the http element read as empty strings.
    EXPECT_EQ(store.GetRetryConnectTimes(), "");
    EXPECT_EQ(store.GetLogSwitch(), "");
    EXPECT_EQ(store.GetUrl(), "");
    EXPECT_EQ(store.GetMot(), "") << "no setting element";
}

TEST(ConfigStoreGetters, KeysAreFoundWhereverTheyStandFirstOneWins) {
    ScratchFolder scratch;
    ConfigStore store;
    LoadedFrom(store, scratch,
               "<rootconfig><setting><url>inner</url></setting><url>outer</url>"
               "<branch>b1</branch><group><branch>b2</branch></group></rootconfig>");
    // The nested url comes first in document order, so it wins regardless of depth.
    EXPECT_EQ(store.GetUrl(), "inner");
    EXPECT_EQ(Read(store, &ConfigStore::GetBranch), "b1");
}

TEST(ConfigStoreGetters, ProfileGetterTellsEmptyFromMissingAndAppends) {
    ScratchFolder scratch;
    ConfigStore store;
    LoadedFrom(store, scratch, "<rootconfig><ckset/><device>K40R</device></rootconfig>");

    std::string out;
    // An empty element that is present returns true. A missing key returns false and leaves out
    // unchanged. A found value is appended to out, not assigned.
    EXPECT_TRUE(store.GetCkSet(out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(store.GetNewVer(out));
    EXPECT_EQ(out, "");
    out = "model:";
    EXPECT_TRUE(store.GetDevice(out));
    EXPECT_EQ(out, "model:K40R");
}

// Every profile key: its getter reads it and its setter writes that same key.
TEST(ConfigStoreProfile, EachSetterWritesTheKeyItsGetterReads) {
    const struct {
        const char* key;
        ProfileGetter get;
        Setter set;
    } cases[] = {
        {"updatetime", &ConfigStore::GetUpdateTime, &ConfigStore::SetUpdateTime},
        {"softversion", &ConfigStore::GetSoftVersion, &ConfigStore::SetSoftVersion},
        {"osversion", &ConfigStore::GetOsVersion, &ConfigStore::SetOsVersion},
        {"macadd", &ConfigStore::GetMacAdd, &ConfigStore::SetMacAdd},
        {"syslan", &ConfigStore::GetSysLan, &ConfigStore::SetSysLan},
        {"ckset", &ConfigStore::GetCkSet, &ConfigStore::SetCkSet},
        {"newver", &ConfigStore::GetNewVer, &ConfigStore::SetNewVer},
        {"branch", &ConfigStore::GetBranch, &ConfigStore::SetBranch},
        {"device", &ConfigStore::GetDevice, &ConfigStore::SetDevice},
        {"differSetter", &ConfigStore::GetDifferSetter, &ConfigStore::SetDifferSetter},
        {"differSetterexe", &ConfigStore::GetDifferSetterExe, &ConfigStore::SetDifferSetterExe},
        {"autoset", &ConfigStore::GetAutoSet, &ConfigStore::SetAutoSet},
        {"md5", &ConfigStore::GetMd5, nullptr},
    };
    ScratchFolder scratch;
    std::string content = "<rootconfig>";
    // Builds one <key>old-key</key> element for each case.
    for (const auto& c : cases) content += std::string("<") + c.key + ">old-" + c.key + "</" + c.key + ">";
    ConfigStore store;
    LoadedFrom(store, scratch, content + "</rootconfig>");

    for (const auto& c : cases) {
        EXPECT_EQ(Read(store, c.get), std::string("old-") + c.key) << c.key;
        // md5 has no setter, so it must still read old- after the reload.
        if (c.set) {
            EXPECT_TRUE((store.*c.set)(std::string("new-") + c.key)) << c.key;
        }
    }
    ASSERT_TRUE(store.Save(scratch / "store.xml"));
    ConfigStore reloaded;
    ASSERT_TRUE(reloaded.Load(scratch / "store.xml"));
    for (const auto& c : cases) {
        EXPECT_EQ(Read(reloaded, c.get), std::string(c.set ? "new-" : "old-") + c.key) << c.key;
    }
}

TEST(ConfigStoreProfile, SetterOnMissingKeyAppendsAfterExistingElements) {
    ScratchFolder scratch;
    ConfigStore store;
    LoadedFrom(store, scratch, "<rootconfig><branch>b</branch><group><x/></group></rootconfig>");
    ASSERT_TRUE(store.SetAutoSet("2"));
    ASSERT_TRUE(store.Save(scratch / "store.xml"));

    // Each level adds four spaces of indent and each element ends a line. No XML declaration is
    // added to a loaded document that had none.
    EXPECT_EQ(ReadTextFile(scratch / "store.xml"),
              "<rootconfig>\n    <branch>b</branch>\n    <group>\n        <x/>\n    </group>\n"
              "    <autoset>2</autoset>\n</rootconfig>\n");
}

TEST(ConfigStoreProfile, SetterReplacesChildElementsWithOneText) {
    ScratchFolder scratch;
    ConfigStore store;
    // Mixed text and child elements are all replaced by the single new text.
    LoadedFrom(store, scratch, "<rootconfig><newver>1.0<a>x</a><b/></newver><tail/></rootconfig>");
    ASSERT_TRUE(store.SetNewVer("2.0"));
    ASSERT_TRUE(store.Save(scratch / "store.xml"));
    EXPECT_EQ(ReadTextFile(scratch / "store.xml"), "<rootconfig>\n    <newver>2.0</newver>\n    <tail/>\n</rootconfig>\n");
}

TEST(ConfigStoreLoad, EmptyPathKeepsTheDocument) {
    ScratchFolder scratch;
    ConfigStore store;
    LoadedFrom(store, scratch, "<rootconfig><url>u</url></rootconfig>");
    // An empty path fails but keeps the document loaded before.
    EXPECT_FALSE(store.Load(""));
    EXPECT_EQ(store.GetUrl(), "u");
}

TEST(ConfigStoreLoad, FailedOrMissingLoadGivesEmptyStoreThatNeverOverwritesAFile) {
    ScratchFolder scratch;
    const std::string broken = "<rootconfig><url>u</url><ckset>1</ckset>";
    WriteTextFile(scratch / "broken.xml", broken);

    ConfigStore failed;
    // A successful load followed by a failed one (the root is never closed) must also drop the
    // earlier document.
    LoadedFrom(failed, scratch, "<rootconfig><url>u</url><ckset>1</ckset></rootconfig>");
    EXPECT_FALSE(failed.Load(scratch / "broken.xml"));
    ConfigStore neverLoaded;

    for (const ConfigStore* store : {&failed, &neverLoaded}) {
        std::string out;
        EXPECT_EQ(store->GetUrl(), "");
        EXPECT_FALSE(store->GetCkSet(out));
        EXPECT_EQ(out, "");
    }
    // Set and Save both refuse, and the files checked below keep their earlier bytes.
    EXPECT_FALSE(failed.SetCkSet("0"));
    EXPECT_FALSE(neverLoaded.SetCkSet("0"));
    EXPECT_FALSE(failed.Save(scratch / "broken.xml"));
    EXPECT_FALSE(neverLoaded.Save(scratch / "store.xml"));
    EXPECT_EQ(ReadTextFile(scratch / "broken.xml"), broken);
    // store.xml still holds what LoadedFrom wrote before the failed load.
    EXPECT_EQ(ReadTextFile(scratch / "store.xml"), "<rootconfig><url>u</url><ckset>1</ckset></rootconfig>");
}

TEST(ConfigStoreCreateDefault, MissingFileGivesDefaultDocumentAndConfigFolder) {
    ScratchFolder scratch;
    // Changing the current folder makes the relative path resolve inside the scratch folder.
    ScopedCurrentFolder inScratch(scratch.Path());
    ConfigStore store;

    EXPECT_TRUE(store.CreateDefault("./config/local.xml"));
    EXPECT_TRUE(fs::is_directory(scratch / "config"));
    EXPECT_FALSE(fs::exists(scratch / "config/local.xml")) << "nothing is written before Save";

    std::string out;
    EXPECT_FALSE(store.GetCkSet(out));
    ASSERT_TRUE(store.SetCkSet("1"));
    ASSERT_TRUE(store.Save("./config/local.xml"));
    // A document from CreateDefault carries an XML declaration.
    EXPECT_EQ(ReadTextFile(scratch / "config/local.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootconfig>\n    <ckset>1</ckset>\n</rootconfig>\n");
}

TEST(ConfigStoreCreateDefault, ExistingFileChangesNothing) {
    ScratchFolder scratch;
    ScopedCurrentFolder inScratch(scratch.Path());
    fs::create_directory(scratch / "config");
    const std::string onDisk = "<rootconfig><ckset>disk</ckset></rootconfig>";
    WriteTextFile(scratch / "config/local.xml", onDisk);

    ConfigStore store;
    LoadedFrom(store, scratch, "<rootconfig><ckset>memory</ckset></rootconfig>");
    // With the file already present, neither the file nor the loaded in-memory document changes.
    EXPECT_TRUE(store.CreateDefault("./config/local.xml"));

    EXPECT_EQ(Read(store, &ConfigStore::GetCkSet), "memory");
    EXPECT_EQ(ReadTextFile(scratch / "config/local.xml"), onDisk);
}

TEST(ConfigStoreReset, AfterAFailedLoadGivesTheDefaultDocumentWithoutTouchingDisk) {
    ScratchFolder scratch;
    const std::string broken = "<rootconfig><ckset>1</ckset>";
    WriteTextFile(scratch / "broken.xml", broken);

    ConfigStore store;
    EXPECT_FALSE(store.Load(scratch / "broken.xml"));
    // Reset gives the default document even though no load succeeded.
    store.Reset();
    EXPECT_EQ(ReadTextFile(scratch / "broken.xml"), broken) << "nothing is written before Save";
    std::string out;
    EXPECT_FALSE(store.GetCkSet(out));
    ASSERT_TRUE(store.SetCkSet("0"));
    ASSERT_TRUE(store.Save(scratch / "broken.xml"));
    EXPECT_EQ(ReadTextFile(scratch / "broken.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootconfig>\n    <ckset>0</ckset>\n</rootconfig>\n");

    // Reset also drops a document that loaded successfully.
    LoadedFrom(store, scratch, "<rootconfig><url>u</url></rootconfig>");
    store.Reset();
    EXPECT_EQ(store.GetUrl(), "") << "a loaded document is dropped too";
}

}  // namespace
}  // namespace vesker

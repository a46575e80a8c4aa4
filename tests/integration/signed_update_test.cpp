// Signed packages and HTTPS between the real updater and the reference update server: the
// updater installs only what the vendor's key signed, whatever the offer's digest says, and
// reaches a server whose certificate a private authority signed only when told to trust it.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/one_package_server.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "net/local_http_server.h"
#include "signing/offer_statement.h"
#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "support/scratch_folder.h"
#include "support/test_certificates.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CountOf;
using test::kOfferedPackageName;

class SignedUpdateTest : public test::OnePackageServerTest {
protected:
    SignedUpdateTest() {
        fs::create_directories(Package().parent_path());
        fs::create_directories(ChangedPackage().parent_path());
        const test::ZipItem setter = test::SetterItem();
        EXPECT_TRUE(test::WriteZip(Package(), {setter}));
        EXPECT_TRUE(test::WriteZip(ChangedPackage(), {setter, test::FileItem("install/extra.bin", "not the vendor's")}));
    }

    fs::path Package() const { return packages_.Path() / "signed" / kOfferedPackageName; }
    fs::path ChangedPackage() const { return packages_.Path() / "changed" / kOfferedPackageName; }

    // A key of its own in a file beside the packages, as a vendor keeps it.
    std::string MakeKeyFile(const std::string& name, signing::PublicKey* publicKey = nullptr) {
        const std::optional<signing::PrivateKey> key = signing::PrivateKey::Generate();
        EXPECT_TRUE(key);
        const std::string path = packages_ / name;
        std::string error;
        EXPECT_TRUE(signing::WritePrivateKeyFile(path, *key, error)) << error;
        if (publicKey != nullptr) *publicKey = key->Public();
        return path;
    }

    void StartUpdater(const test::SuiteSettings& settings) {
        Stage(settings);
        OnePackageServerTest::StartUpdater();
    }

    // The automatic update went through: the setter ran once and the updater ended.
    void ExpectInstalled() {
        const std::optional<int> status = updater_->WaitForExit(kDeadline);
        ASSERT_TRUE(status) << suite_->Trace();
        EXPECT_TRUE(test::ExitedWithZero(status)) << suite_->Trace();
        EXPECT_EQ(suite_->SetterReports().size(), 1u) << suite_->Trace();
    }
    // The update ended on the info page with `reason`; nothing was run.
    void ExpectRefused(const std::string& reason) {
        EXPECT_TRUE(WaitForTrace("#Dudu#script showInfo('error','" + reason + "')")) << suite_->Trace();
        EXPECT_TRUE(suite_->SetterReports().empty()) << suite_->Trace();
        EXPECT_FALSE(fs::exists(suite_->DownloadFolder() / "install"));
    }
};

// Each row: what the server offers, and the key the updater is configured with.
TEST_F(SignedUpdateTest, OnlyPackagesSignedWithTheConfiguredKeyAreInstalled) {
    signing::PublicKey vendorKey;
    const std::string vendorFile = MakeKeyFile("vendor.key", &vendorKey);
    const std::string strangerFile = MakeKeyFile("stranger.key");
    const std::string vendorKeyText = signing::PublicKeyText(vendorKey);
    std::string error;
    const std::optional<std::string> originalSignature =
        signing::SignFile(Package(), *signing::ReadPrivateKeyFile(vendorFile, error), error);
    ASSERT_TRUE(originalSignature) << error;

    struct SignatureCase {
        const char* name;
        fs::path package;
        std::vector<std::string> serverArguments;
        std::string publicKey;  // empty: none configured
        bool installed;
    };
    const SignatureCase cases[] = {
        {"signed with the vendor's key", Package(), {"--sign-key", vendorFile, "--size", "25"}, vendorKeyText, true},
        // What someone on the path does: another package, its own digest, the signature kept.
        {"changed after signing, digest to match", ChangedPackage(), {"--signature", *originalSignature},
         vendorKeyText, false},
        {"unsigned offer, key configured", Package(), {}, vendorKeyText, false},
        {"signed with another key", Package(), {"--sign-key", strangerFile, "--size", "25"}, vendorKeyText, false},
        {"unsigned offer, no key configured", Package(), {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeFile(c.package, c.serverArguments);
        StartUpdater({.publicKey = c.publicKey});
        if (c.installed) {
            ExpectInstalled();
        } else {
            ExpectRefused("signature");
            EXPECT_FALSE(fs::exists(suite_->DownloadFolder() / kOfferedPackageName)) << "the refused package is removed";
        }
        StopUpdater();
    }
}

// The offer's signed statement between the real server and the real updater: only the release
// the vendor vouched for, for this suite and still valid, is installed. Each refusal but the
// swapped package's comes before the download; the swapped package is caught by the statement's
// SHA-256 alone, its MD5 matching and its package signature left out.
TEST_F(SignedUpdateTest, OnlyTheReleaseTheStatementVouchesForIsInstalled) {
    signing::PublicKey vendorKey, oldKey;
    const std::string vendorFile = MakeKeyFile("vendor.key", &vendorKey);
    MakeKeyFile("old.key", &oldKey);
    const std::string strangerFile = MakeKeyFile("stranger.key");
    std::string error;
    const signing::PrivateKey vendor = *signing::ReadPrivateKeyFile(vendorFile, error);
    const std::optional<signing::FileFacts> facts = signing::ReadFileFacts(Package(), error);
    ASSERT_TRUE(facts) << error;
    // A statement of the vendor's package as `version`, written as the server's --statement file.
    auto statementFile = [&](const std::string& name, const std::string& version, auto change) {
        signing::OfferStatement statement;
        statement.version = version;
        statement.fileName = kOfferedPackageName;
        statement.length = facts->length;
        statement.sha256 = facts->sha256;
        statement.expires = static_cast<std::int64_t>(std::time(nullptr)) + 3600;
        change(statement);
        const signing::SignedStatement carried = *signing::SignStatement(statement, vendor);
        const std::string path = packages_ / name;
        test::WriteTextFile(path, "<OfferStatement Text=\"" + carried.text + "\" Signature=\"" + carried.signature + "\"/>");
        return path;
    };
    // The reference server offers only what is newer than the suite; an older release reaches
    // it through an answer replayed on the way, which names the server's package.
    std::string replayedAnswer;
    test::LocalHttpServer replaying([&replayedAnswer](httplib::Server& server) {
        server.Post("/update", [&replayedAnswer](const httplib::Request&, httplib::Response& response) {
            response.set_content(replayedAnswer, "text/xml");
        });
    });
    auto unchanged = [](signing::OfferStatement&) {};
    const std::string vendorKeyText = signing::PublicKeyText(vendorKey);
    const std::string bothKeys = signing::PublicKeyText(oldKey) + "</publicKey><publicKey>" + vendorKeyText;

    struct StatementCase {
        const char* name;
        fs::path package;
        std::vector<std::string> serverArguments;  // after --version
        std::string publicKeys;
        const char* refusedRule;  // empty: installed
        bool replayed = false;    // the answer comes from the replaying server
    };
    const StatementCase cases[] = {
        {"signed by the server with the vendor's key", Package(), {"3.2.0.0", "--sign-key", vendorFile, "--size", "25"}, vendorKeyText, ""},
        {"signed by the second of two keys", Package(), {"3.2.0.0", "--sign-key", vendorFile, "--size", "25"}, bothKeys, ""},
        {"no statement", Package(), {"3.2.0.0", "--size", "25"}, vendorKeyText, "(signed)"},
        {"another key's statement", Package(), {"3.2.0.0", "--sign-key", strangerFile, "--size", "25"}, vendorKeyText, "(signed)"},
        {"3.1's statement replayed as 3.2", Package(),
         {"3.2.0.0", "--size", "25", "--statement", statementFile("s31.xml", "3.1.9", unchanged)}, vendorKeyText, "(agrees)"},
        {"3.2's statement offered as 3.1", Package(),
         {"3.1.9", "--size", "25", "--statement", statementFile("s32.xml", "3.2.0.0", unchanged)}, vendorKeyText, "(agrees)"},
        {"an expired statement", Package(),
         {"3.2.0.0", "--size", "25", "--statement", statementFile("old.xml", "3.2.0.0", [](auto& s) { s.expires = 1700000000; })},
         vendorKeyText, "(expiry)"},
        {"an older release offered to a newer suite", Package(),
         {"3.0.0.0", "--size", "25", "--statement", statementFile("s30.xml", "3.0.0.0", unchanged)}, vendorKeyText, "(newer)", true},
        {"the same as a signed rollback", Package(),
         {"3.0.0.0", "--size", "25", "--statement", statementFile("back.xml", "3.0.0.0", [](auto& s) { s.rollback = true; })},
         vendorKeyText, "", true},
        {"a differential package for another installed version", Package(),
         {"3.2.0.0", "--size", "5", "--statement", statementFile("diff.xml", "3.2.0.0", [](auto& s) { s.differential = true; s.fromVersion = "3.0.0.0"; })},
         vendorKeyText, "(from)"},
        {"a differential package for the installed version", Package(),
         {"3.2.0.0", "--size", "5", "--statement", statementFile("diff-ok.xml", "3.2.0.0", [](auto& s) { s.differential = true; s.fromVersion = "3.1.0.7"; })},
         vendorKeyText, ""},
        {"a swapped package, its MD5 to match, no package signature", ChangedPackage(),
         {"3.2.0.0", "--size", "25", "--statement", statementFile("swapped.xml", "3.2.0.0", unchanged)}, vendorKeyText, "package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeFile(c.package, {c.serverArguments.begin() + 1, c.serverArguments.end()}, c.serverArguments[0]);
        if (c.replayed) {
            replayedAnswer = "<updateresponse><UpdateFile Version=\"" + c.serverArguments[0] + "\" Size=\"25\" Filename=\"" +
                             kOfferedPackageName + "\" URL=\"" + server_->BaseUrl() + "/packages\"/>" +
                             test::ReadTextFile(c.serverArguments.back()) + "</updateresponse>";
        }
        StartUpdater({.checkUrl = c.replayed ? replaying.Url("/update") : "", .publicKey = c.publicKeys});
        if (*c.refusedRule == '\0') {
            ExpectInstalled();
            EXPECT_EQ(CountOf(suite_->Trace(), "#Dudu#offer statement holds: version"), 1u) << suite_->Trace();
            EXPECT_EQ(CountOf(suite_->Trace(), "#Dudu#package matches its statement"), 1u) << suite_->Trace();
        } else {
            ExpectRefused("signature");
            const std::string refusal = std::string(c.refusedRule) == "package" ? "#Dudu#package signature refused: "
                                                                                 : std::string("#Dudu#offer statement refused ") + c.refusedRule;
            EXPECT_EQ(CountOf(suite_->Trace(), refusal), 1u) << suite_->Trace();
            const bool downloaded = server_->ErrorOutput().find("GET /packages/") != std::string::npos;
            EXPECT_EQ(downloaded, std::string(c.refusedRule) == "package") << server_->ErrorOutput();
            EXPECT_FALSE(fs::exists(suite_->DownloadFolder() / kOfferedPackageName)) << "the refused package is removed";
        }
        EXPECT_EQ(suite_->Trace().find(vendorKeyText), std::string::npos) << "keys are never traced";
        StopUpdater();
    }
}

// The whole update over HTTPS: check, package and signature, from a server whose certificate
// a private authority signed. Trusted only through CA_FILE; the system's authorities alone, or
// another authority, refuse the server before any request reaches it.
TEST_F(SignedUpdateTest, UpdateOverHttpsTrustsThePrivateAuthorityOnlyWhenConfigured) {
    const test::TestCertificates certificates = test::MakeTestCertificates(packages_.Path() / "tls");
    const test::TestCertificates otherAuthority = test::MakeTestCertificates(packages_.Path() / "other-tls");
    signing::PublicKey vendorKey;
    const std::string vendorFile = MakeKeyFile("vendor.key", &vendorKey);
    const std::string attributes = "CONNECT_TIMEOUT=\"30\" RETRY_CONNECT_TIMES=\"3\" LOG=\"0\"";

    struct TrustCase {
        const char* name;
        std::string caFile;  // empty: none configured
        bool installed;
        std::string traced = "";  // a trace line that says why
    };
    const TrustCase cases[] = {
        {"the server's authority", certificates.caFile, true},
        {"no further authority", "", false},
        {"another authority", otherAuthority.caFile, false},
        {"an authority file that is missing", packages_ / "missing.pem", false,
         "#Dudu#the certificate authorities of " + packages_ / "missing.pem" + " cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeFile(Package(), {"--sign-key", vendorFile, "--size", "25", "--tls-cert", certificates.serverCert, "--tls-key",
                          certificates.serverKey});
        ASSERT_EQ(server_->BaseUrl().rfind("https://127.0.0.1:", 0), 0u) << server_->BaseUrl();
        StartUpdater({.httpAttributes = attributes + (c.caFile.empty() ? "" : " CA_FILE=\"" + c.caFile + "\""),
                      .publicKey = signing::PublicKeyText(vendorKey)});
        if (c.installed) {
            ExpectInstalled();
            EXPECT_EQ(CountOf(suite_->Trace(), "#Dudu#package signature holds"), 1u) << suite_->Trace();
        } else {
            ExpectRefused("post");
            EXPECT_EQ(server_->ErrorOutput().find("POST /update"), std::string::npos) << server_->ErrorOutput();
        }
        EXPECT_NE(suite_->Trace().find(c.traced), std::string::npos) << suite_->Trace();
        StopUpdater();
    }
}

// A package on a server that is not trusted fails its download at the first attempt: asking
// again, as for a broken link, cannot make the certificate trusted.
TEST_F(SignedUpdateTest, DownloadFromAnUntrustedServerIsNotTriedAgain) {
    const test::TestCertificates certificates = test::MakeTestCertificates(packages_.Path() / "tls");
    ServeFile(Package(), {"--tls-cert", certificates.serverCert, "--tls-key", certificates.serverKey});
    const std::string offer = "<updateresponse><UpdateFile Version=\"3.2.0.0\" Size=\"5\" Filename=\"" +
                              std::string(kOfferedPackageName) + "\" URL=\"" + server_->BaseUrl() + "/packages\"/></updateresponse>";
    test::LocalHttpServer check([&](httplib::Server& server) {
        server.Post("/update", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(offer, "text/xml");
        });
    });
    // libcurl's account of the transfers (LOG) tells each attempt's failure.
    StartUpdater({.checkUrl = check.Url("/update"),
                  .httpAttributes = "CONNECT_TIMEOUT=\"30\" RETRY_CONNECT_TIMES=\"3\" LOG=\"1\""});
    ExpectRefused("download");
    const fs::path package = suite_->DownloadFolder() / kOfferedPackageName;
    EXPECT_TRUE(!fs::exists(package) || fs::file_size(package) == 0);
    EXPECT_EQ(CountOf(test::ReadTextFile(suite_->OutputPath()), "SSL certificate problem"), 1u) << suite_->Trace();
}

}  // namespace
}  // namespace vesker

// The reference update server as a real process, spoken to over real sockets.
#include <glib.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <tinyxml2.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/xml_doc.h"
#include "signing/offer_statement.h"
#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "signing/signing_keys.h"
#include "stats/stats_paths.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"
#include "support/test_certificates.h"

namespace vesker {
namespace {

using test::ReadTextFile;
using test::ScratchFolder;
using test::ServerProcess;
using test::TestCertificates;
using test::WriteTextFile;
using Json = nlohmann::json;

// Path of the built server; it becomes argv[0] in RunServerToEnd and is the program every
// ServerProcess starts.
constexpr const char* kServer = VESKER_UPDATE_SERVER_PATH;
// The unit the offer's Size attribute counts in, as SizeIsWholeMegabytesRoundedUpUnlessGiven
// checks.
constexpr std::size_t kMegabyte = 1024 * 1024;

// Bytes that differ from position to position, so a wrong offset shows.
std::string PackageBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // i*131 alone would repeat every 256 bytes, so a range off by exactly 256 would still match;
    // the i/251 term shifts the pattern every 251 bytes. For example, i=0 gives 0, i=1 gives 131,
    // and i=2 gives 262 % 256 = 6.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) % 256);
    return bytes;
}

// Computed with another library than the server's.
std::string Md5Hex(const std::string& bytes) {
    // EVP_MAX_MD_SIZE fits any digest; EVP_Digest sets length to the real size, which is 16 bytes
    // for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The return value is not checked; if the call fails, length stays 0 and the result is an
    // empty string.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        // A buffer of three holds two lowercase hex digits and the terminator, so each byte adds
        // exactly two characters.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The version goes into both softwareversion and Generation. An empty version leaves both elements
// empty, which is the "request without a version" case in the version comparison test.
std::string CheckRequest(const std::string& softwareVersion) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clientinfo>\n"
           "    <operatingsystem>Linux 6.1</operatingsystem>\n    <device>K40R</device>\n"
           "    <softwareversion>" +
           softwareVersion +
           "</softwareversion>\n    <clientgroup>95002</clientgroup>\n"
           "    <Generation>" +
           softwareVersion + "</Generation>\n</clientinfo>\n";
}

// exitCode stays -1 when the spawn fails or the process ends by a signal instead of exiting.
struct ProcessResult {
    int exitCode = -1;
    std::string errorOutput;
};

// Runs the server to its end (for command lines it must refuse).
ProcessResult RunServerToEnd(const std::vector<std::string>& arguments) {
    // Copies the arguments after the program path, because argv needs writable char pointers that
    // outlive the spawn.
    std::vector<std::string> texts = {kServer};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // data() points into texts, which is not resized afterwards, so these pointers stay valid
    // until the function returns.
    for (std::string& text : texts) argv.push_back(text.data());
    // g_spawn_sync needs a null-terminated argument vector.
    argv.push_back(nullptr);
    gchar* errorText = nullptr;
    gint waitStatus = 0;
    ProcessResult result;
    // No working folder or environment is given, so the child inherits both. Standard output goes
    // to /dev/null and standard error is captured into errorText. Without a search-path flag,
    // kServer must be a path, not a bare name.
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                     &errorText, &waitStatus, nullptr)) {
        result.exitCode = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
        // Only reached when the spawn succeeded. Otherwise the result keeps -1 and an empty error
        // output, and every exit-code expectation fails.
        result.errorOutput = errorText;
    }
    // Frees the captured text whether or not the spawn worked.
    g_free(errorText);
    return result;
}

// Each test gets its own scratch folder_, which holds packages, keys, certificates and logs for
// every server the test starts.
class UpdateServerTest : public testing::Test {
protected:
    // The default name is the file name the server announces and serves under /packages. Writing
    // the same name again overwrites it, so tests that loop over cases reuse one path.
    std::string WritePackage(const std::string& bytes, const std::string& name = "vesker-5.1.zip") {
        const std::string path = folder_ / name;
        WriteTextFile(path, bytes);
        return path;
    }

    // Port 0 gives each server a free port, which the tests read back through Port() and
    // BaseUrl(). Extra options go after the three required ones.
    static std::vector<std::string> Arguments(const std::string& package, const std::string& version,
                                              std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--port", "0", "--package", package, "--version", version};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    // A private authority and a server certificate it signed, in a folder of their own.
    TestCertificates MakeCertificates(const std::string& name) {
        // A subfolder per name keeps two sets of certificates in one test (such as "tls" and
        // "other") from overwriting each other.
        const std::filesystem::path certificateFolder = folder_.Path() / name;
        std::filesystem::create_directories(certificateFolder);
        return test::MakeTestCertificates(certificateFolder);
    }

    // With both options the server speaks HTTPS, as
    // ServesOffersAndPackagesOverHttpsToClientsThatTrustItsAuthority checks through BaseUrl.
    static std::vector<std::string> TlsOptions(const TestCertificates& certificates) {
        return {"--tls-cert", certificates.serverCert, "--tls-key", certificates.serverKey};
    }

    ScratchFolder folder_;
};

// --- check requests ----------------------------------------------------------------------

struct Offer {
    // The Content-Type header and the parsed body of one check reply, filled in by PostCheck.
    std::string contentType;
    XmlDoc document;
    // value starts empty and GetAttribute's result is not checked. Callers therefore compare
    // against the text they expect instead of testing for presence; presence tests use
    // FindElement.
    std::string Attribute(const std::string& name) const {
        std::string value;
        document.GetAttribute("UpdateFile", name, value);
        return value;
    }
};

// Uses ASSERT macros, so it must return void. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that a
// failed check stops the test.
void PostCheck(httplib::Client& client, const std::string& softwareVersion, Offer& offer,
               const httplib::Headers& headers = {}) {
    auto response = client.Post("/update/check", headers, CheckRequest(softwareVersion), "text/plain; charset=utf-8");
    ASSERT_TRUE(response) << httplib::to_string(response.error());
    ASSERT_EQ(response->status, 200) << response->body;
    // Taken before parsing, so the type is kept even when the body fails to load.
    offer.contentType = response->get_header_value("Content-Type");
    ASSERT_TRUE(offer.document.LoadText(response->body)) << response->body;
}

// Opens a plain client on the server's BaseUrl. The HTTPS tests call the client overload instead,
// because they must set the trusted authority first.
void PostCheck(const ServerProcess& server, const std::string& softwareVersion, Offer& offer,
               const httplib::Headers& headers = {}) {
    httplib::Client client(server.BaseUrl());
    PostCheck(client, softwareVersion, offer, headers);
}

// 1.5 MB must be announced as Size "2", because whole megabytes are rounded up. The description
// holds & and < so that its XML escaping is checked on the way back.
TEST_F(UpdateServerTest, OffersReleaseToOlderClientAndItsUrlDownloadsThePackage) {
    const std::string bytes = PackageBytes(kMegabyte + kMegabyte / 2);
    ServerProcess server(kServer, Arguments(WritePackage(bytes), "5.1", {"--description", "Faster & <safer>"}));

    Offer offer;
    ASSERT_NO_FATAL_FAILURE(PostCheck(server, "5.0.9", offer));
    // rfind(prefix, 0) == 0 is a prefix test, so a charset suffix on either XML type is accepted.
    EXPECT_TRUE(offer.contentType.rfind("text/xml", 0) == 0 || offer.contentType.rfind("application/xml", 0) == 0)
        << offer.contentType;
    EXPECT_EQ(offer.document.FindElement("ErrMsg"), nullptr);
    EXPECT_EQ(offer.Attribute("Version"), "5.1");
    EXPECT_EQ(offer.Attribute("Size"), "2");
    EXPECT_EQ(offer.Attribute("Filename"), "vesker-5.1.zip");
    // URL names the folder, not the file; the file name comes separately in Filename.
    EXPECT_EQ(offer.Attribute("URL"), server.BaseUrl() + "/packages");
    EXPECT_EQ(offer.Attribute("MD5"), Md5Hex(bytes));
    EXPECT_EQ(offer.Attribute("OperatingSystem"), "Linux");
    std::string description;
    EXPECT_TRUE(offer.document.GetElementText("Description", description));
    EXPECT_EQ(description, "Faster & <safer>");

    // The updater fetches folder URL + "/" + file name.
    httplib::Client client(server.BaseUrl());
    // Cuts the scheme and host off the announced URL, leaving the path the client requests.
    const std::string folderPath = offer.Attribute("URL").substr(server.BaseUrl().size());
    auto download = client.Get((folderPath + "/" + offer.Attribute("Filename")).c_str());
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_TRUE(download->body == bytes) << "the download differs from the package";
}

// Cases: 0 bytes gives "0", 10 bytes gives "1", exactly one megabyte gives "1", and one byte more
// gives "2". A --size text is announced word for word, unit included.
TEST_F(UpdateServerTest, SizeIsWholeMegabytesRoundedUpUnlessGiven) {
    struct Case {
        std::size_t bytes;
        std::vector<std::string> extra;
        std::string size;
    };
    const std::vector<Case> cases = {
        {0, {}, "0"},
        {10, {}, "1"},
        {kMegabyte, {}, "1"},
        {kMegabyte + 1, {}, "2"},
        {10, {"--size", "25MB"}, "25MB"},
    };
    for (const Case& c : cases) {
        // Each case needs its own server, because package and options are fixed at start.
        ServerProcess server(kServer, Arguments(WritePackage(PackageBytes(c.bytes)), "5.1", c.extra));
        Offer offer;
        ASSERT_NO_FATAL_FAILURE(PostCheck(server, "5.0", offer));
        EXPECT_EQ(offer.Attribute("Size"), c.size) << c.bytes << " bytes";
    }
}

// --md5 replaces only the announced digest; the served bytes must stay those of the file.
TEST_F(UpdateServerTest, AnnouncesGivenDigestButServesThePackageUnchanged) {
    const std::string bytes = PackageBytes(1000);
    const std::string digest = "00000000000000000000000000000000";
    ServerProcess server(kServer, Arguments(WritePackage(bytes), "5.1", {"--md5", digest}));
    Offer offer;
    ASSERT_NO_FATAL_FAILURE(PostCheck(server, "5.0", offer));
    EXPECT_EQ(offer.Attribute("MD5"), digest);
    httplib::Client client(server.BaseUrl());
    auto download = client.Get("/packages/vesker-5.1.zip");
    ASSERT_TRUE(download);
    EXPECT_TRUE(download->body == bytes) << "only the announcement changes";
}

// The updater's order: parts as numbers, a missing part as 0.
TEST_F(UpdateServerTest, ComparesVersionsPartByPartAsNumbers) {
    struct Case {
        std::string server;
        std::string client;
        bool offered;
    };
    // "5.0.10" against "5.0.9" is offered because 10 > 9 as numbers, although "1" sorts before "9"
    // as text. "5.1" and "5.1.0" are equal because a missing part counts as 0. An empty client
    // version is offered the release.
    const std::vector<Case> cases = {
        {"5.0.9", "5.0.9", false},   // equal
        {"5.0.10", "5.0.9", true},   // 10 comes after 9
        {"5.0.9", "5.0.10", false},
        {"5.1", "5.1.0", false},     // the same version
        {"5.1.0", "5.1", false},
        {"5.1", "", true},           // a request without a version
    };
    for (const Case& c : cases) {
        ServerProcess server(kServer, Arguments(WritePackage("pkg"), c.server));
        Offer offer;
        ASSERT_NO_FATAL_FAILURE(PostCheck(server, c.client, offer));
        const std::string context = "server " + c.server + ", client " + c.client;
        // An offer is exactly an UpdateFile element; every refusal must instead carry ErrMsg with
        // "no Version".
        EXPECT_EQ(offer.document.FindElement("UpdateFile") != nullptr, c.offered) << context;
        std::string errorMessage;
        EXPECT_EQ(offer.document.GetElementText("ErrMsg", errorMessage), !c.offered) << context;
        if (!c.offered) {
            EXPECT_EQ(errorMessage, "no Version") << context;
        }
    }
}

TEST_F(UpdateServerTest, BuildsFolderUrlFromHostHeader) {
    ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1"));
    Offer offer;
    // The Host header replaces the client's default, and the announced URL must be built from it.
    ASSERT_NO_FATAL_FAILURE(PostCheck(server, "5.0", offer, {{"Host", "updates.example:8080"}}));
    EXPECT_EQ(offer.Attribute("URL"), "http://updates.example:8080/packages");

    httplib::Client client(server.BaseUrl());
    // A Host with "/" and "?" would put a path and a query into the announced URL, so it must be
    // refused with 400.
    auto response = client.Post("/", {{"Host", "evil.example/x?"}}, CheckRequest("5.0"), "text/plain");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400) << "a Host that would change the URL's meaning";
}

TEST_F(UpdateServerTest, RejectsBodiesThatAreNoClientinfoDocument) {
    ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1"));
    httplib::Client client(server.BaseUrl());
    // The cases, in order: an empty body, a clientinfo element left unclosed, a different root
    // element, and JSON. Each const char* is copied into a std::string named body.
    for (const std::string body : {"", "<clientinfo><softwareversion>5.0</clientinfo>",
                                   "<request><softwareversion>5.0</softwareversion></request>",
                                   "{\"softwareversion\":\"5.0\"}"}) {
        auto response = client.Post("/", body, "text/plain");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 400) << body;
    }
}

// --- signatures --------------------------------------------------------------------------

// A new signing key, written to `path` as the vendor's tool writes it.
signing::PrivateKey WriteNewSigningKey(const std::string& path) {
    // Generate gives no key when no randomness is available, and the test then throws.
    const std::optional<signing::PrivateKey> key = signing::PrivateKey::Generate();
    if (!key) throw std::runtime_error("no randomness to make a key with");
    std::string error;
    // Writes the file the server's --sign-key option reads; any failure text becomes the exception
    // message.
    if (!signing::WritePrivateKeyFile(path, *key, error)) throw std::runtime_error(error);
    return *key;
}

// The offer's statement holds for the key, names the package served and says whether it is
// differential (for 5.0) or full.
void ExpectStatementOf(const Offer& offer, const signing::PublicKey& key, const std::string& downloaded,
                       bool differential, const std::string& context) {
    // The statement travels in an OfferStatement element whose Text and Signature attributes
    // together make the SignedStatement.
    const tinyxml2::XMLElement* element = offer.document.FindElement("OfferStatement");
    ASSERT_NE(element, nullptr) << context;
    const signing::SignedStatement carried{element->Attribute("Text"), element->Attribute("Signature")};
    std::string keyId, error;
    // Verifies against a list holding only the test's key, so a statement signed with any other
    // key fails here with error.
    const auto statement = signing::VerifyStatement(carried, {key}, keyId, error);
    ASSERT_TRUE(statement) << context << ": " << error;
    // Facts come from the downloaded file, not the package on disk, so the statement is checked
    // against the bytes a client actually received.
    const auto facts = signing::ReadFileFacts(downloaded, error);
    ASSERT_TRUE(facts) << error;
    EXPECT_EQ(statement->version, "5.1") << context;
    EXPECT_EQ(statement->fileName, "vesker-5.1.zip") << context;
    EXPECT_EQ(statement->length, facts->length) << context;
    EXPECT_EQ(statement->sha256, facts->sha256) << context;
    EXPECT_EQ(statement->differential, differential) << context;
    EXPECT_EQ(statement->fromVersion, differential ? "5.0" : "") << context;
    // The statement must stay valid for at least 29 more days, counted in seconds from now.
    EXPECT_GT(statement->expires, static_cast<std::int64_t>(std::time(nullptr)) + 29 * 24 * 3600) << context;
}

TEST_F(UpdateServerTest, AnnouncesThePackagesSignatureOnlyWhenAsked) {
    // Larger than the signing library's pieces, so a check that reads the file piece by piece
    // must come to the signature the server made of the bytes in memory.
    const std::string bytes = PackageBytes(600 * 1024);
    // All cases serve this one package and sign it with the one key written below.
    const std::string package = WritePackage(bytes);
    const std::string keyPath = folder_ / "vendor.key";
    const signing::PrivateKey key = WriteNewSigningKey(keyPath);
    // standIn holds &, < and quotes, so the Signature attribute's XML escaping is checked when it
    // is read back.
    const std::string standIn = "c2lnbmVk & <\"other\">";
    enum class Expected { kNone, kRealSignature, kStandIn };
    struct Case {
        std::vector<std::string> extra;
        Expected expected;
    };
    // Cases: no options gives no signature. --sign-key with --from signs a differential offer, and
    // with --size a full one. --signature alone is announced as given. With both --sign-key and
    // --signature, the given text wins for Signature while the OfferStatement still appears.
    const std::vector<Case> cases = {
        {{}, Expected::kNone},
        {{"--sign-key", keyPath, "--from", "5.0"}, Expected::kRealSignature},
        {{"--sign-key", keyPath, "--size", "25"}, Expected::kRealSignature},
        {{"--signature", standIn}, Expected::kStandIn},
        {{"--sign-key", keyPath, "--from", "5.0", "--signature", standIn}, Expected::kStandIn},
    };
    for (const Case& c : cases) {
        const std::string context = testing::PrintToString(c.extra);
        ServerProcess server(kServer, Arguments(package, "5.1", c.extra));
        Offer offer;
        ASSERT_NO_FATAL_FAILURE(PostCheck(server, "5.0", offer));
        const tinyxml2::XMLElement* file = offer.document.FindElement("UpdateFile");
        ASSERT_NE(file, nullptr) << context;
        // Signature is present in every case except kNone.
        EXPECT_EQ(file->Attribute("Signature") != nullptr, c.expected != Expected::kNone) << context;
        // OfferStatement appears exactly when --sign-key was given, including the case where
        // --signature overrides the Signature attribute.
        EXPECT_EQ(offer.document.FindElement("OfferStatement") != nullptr,
                  std::find(c.extra.begin(), c.extra.end(), "--sign-key") != c.extra.end())
            << context;
        if (c.expected == Expected::kStandIn) {
            EXPECT_EQ(offer.Attribute("Signature"), standIn) << context;
        }
        if (c.expected == Expected::kRealSignature) {
            httplib::Client client(server.BaseUrl());
            auto download = client.Get("/packages/vesker-5.1.zip");
            ASSERT_TRUE(download) << context;
            const std::string downloaded = folder_ / "downloaded.zip";
            WriteTextFile(downloaded, download->body);
            // Compares names rather than enum values, so a failure prints a readable check result.
            EXPECT_STREQ(signing::SignatureCheckName(
                             signing::CheckFileSignature(downloaded, key.Public(), offer.Attribute("Signature"))),
                         signing::SignatureCheckName(signing::SignatureCheck::Holds))
                << context;
            // extra[2] is "--from" in the differential case and "--size" in the full one, which
            // selects the expected kind of statement.
            ExpectStatementOf(offer, key.Public(), downloaded, c.extra[2] == "--from", context);
        }
    }
}

// --- HTTPS -------------------------------------------------------------------------------

TEST_F(UpdateServerTest, ServesOffersAndPackagesOverHttpsToClientsThatTrustItsAuthority) {
    const std::string bytes = PackageBytes(100 * 1024);
    const TestCertificates certificates = MakeCertificates("tls");
    ServerProcess server(kServer, Arguments(WritePackage(bytes), "5.1", TlsOptions(certificates)));
    const std::string origin = "https://127.0.0.1:" + std::to_string(server.Port());
    // BaseUrl switches to https once the TLS options are given.
    ASSERT_EQ(server.BaseUrl(), origin);

    httplib::Client client(origin);
    // Trusts only the private authority's file; with verification on, the connection fails unless
    // the server's chain leads to it.
    client.set_ca_cert_path(certificates.caFile.c_str());
    client.enable_server_certificate_verification(true);
    Offer offer;
    ASSERT_NO_FATAL_FAILURE(PostCheck(client, "5.0", offer));
    EXPECT_EQ(offer.Attribute("URL"), origin + "/packages");

    const std::string packagePath = "/packages/" + offer.Attribute("Filename");
    auto whole = client.Get(packagePath.c_str());
    ASSERT_TRUE(whole) << httplib::to_string(whole.error());
    EXPECT_EQ(whole->status, 200);
    EXPECT_TRUE(whole->body == bytes) << "the download differs from the package";
    // Byte ranges work over TLS too: 1000-1999 is inclusive, so 1000 bytes starting at offset
    // 1000.
    auto range = client.Get(packagePath.c_str(), {{"Range", "bytes=1000-1999"}});
    ASSERT_TRUE(range) << httplib::to_string(range.error());
    EXPECT_EQ(range->status, 206);
    EXPECT_TRUE(range->body == bytes.substr(1000, 1000)) << range->body.size() << " bytes";
}

TEST_F(UpdateServerTest, HttpsClientThatTrustsAnotherAuthorityCannotConnect) {
    const TestCertificates certificates = MakeCertificates("tls");
    const TestCertificates otherAuthority = MakeCertificates("other");
    ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1", TlsOptions(certificates)));

    httplib::Client stranger(server.BaseUrl());
    stranger.set_ca_cert_path(otherAuthority.caFile.c_str());
    stranger.enable_server_certificate_verification(true);
    auto refused = stranger.Post("/update/check", CheckRequest("5.0"), "text/plain");
    // The handshake is refused, so there is no response; the error must be a server verification
    // failure, not a connection error.
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification) << httplib::to_string(refused.error());

    // The failed handshake costs the server nothing: a client that trusts its authority is served.
    httplib::Client trusting(server.BaseUrl());
    // Shows that the server keeps serving after the refused handshake above.
    trusting.set_ca_cert_path(certificates.caFile.c_str());
    Offer offer;
    ASSERT_NO_FATAL_FAILURE(PostCheck(trusting, "5.0", offer));
    EXPECT_EQ(offer.Attribute("Version"), "5.1");
}

// --- package downloads -------------------------------------------------------------------

TEST_F(UpdateServerTest, ServesByteRanges) {
    const std::string bytes = PackageBytes(1000);
    ServerProcess server(kServer, Arguments(WritePackage(bytes), "5.1"));
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"", 200, "", bytes},
        {"bytes=100-", 206, "bytes 100-999/1000", bytes.substr(100)},
        {"bytes=10-19", 206, "bytes 10-19/1000", bytes.substr(10, 10)},
        {"bytes=999-999", 206, "bytes 999-999/1000", bytes.substr(999)},
        {"bytes=990-5000", 206, "bytes 990-999/1000", bytes.substr(990)},  // end cut to the size
        {"bytes=-5", 206, "bytes 995-999/1000", bytes.substr(995)},
        {"bytes=1000-", 416, "bytes */1000", ""},
        {"bytes=5000-6000", 416, "bytes */1000", ""},
    };
    httplib::Client client(server.BaseUrl());
    for (const Case& c : cases) {
        httplib::Headers headers;
        // The first case sends no Range header at all; the whole file then comes with 200 and no
        // Content-Range.
        if (!c.range.empty()) headers.emplace("Range", c.range);
        auto response = client.Get("/packages/vesker-5.1.zip", headers);
        ASSERT_TRUE(response) << c.range;
        EXPECT_EQ(response->status, c.status) << c.range;
        EXPECT_EQ(response->get_header_value("Content-Range"), c.contentRange) << c.range;
        // The bodies are compared inside EXPECT_TRUE, so a failure prints a byte count instead of
        // binary data.
        EXPECT_TRUE(response->body == c.body) << c.range << ": " << response->body.size() << " bytes";
    }
}

TEST_F(UpdateServerTest, RateSendsThePackageInSlicesAtAboutThatSpeed) {
    // 50 kB at 20 kB/s: slices of 2 kB a tenth of a second apart, so well over a second in all.
    const std::string bytes = PackageBytes(50 * 1024);
    ServerProcess server(kServer, Arguments(WritePackage(bytes), "5.1", {"--rate", "20"}));
    httplib::Client client(server.BaseUrl());
    // The clock starts before the request, so the measured time covers the whole transfer.
    const auto started = std::chrono::steady_clock::now();
    std::string body;
    int pieces = 0;
    // The receiver runs once per chunk httplib hands over. Returning true keeps the transfer
    // going, and each call counts as one piece.
    auto response = client.Get("/packages/vesker-5.1.zip", [&](const char* data, std::size_t length) {
        body.append(data, length);
        ++pieces;
        return true;
    });
    ASSERT_TRUE(response);
    EXPECT_TRUE(body == bytes);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // Pieces are receiver calls and need not match the server's slices one to one. The 25 slices
    // that 50 kB in 2 kB steps makes therefore only need to show as more than 10.
    EXPECT_GT(pieces, 10);
}

TEST_F(UpdateServerTest, ServesNoOtherFile) {
    const std::string secret = "not for download";
    WriteTextFile(folder_ / "secret.txt", secret);
    const std::string package = WritePackage("pkg");
    ServerProcess server(kServer, Arguments(package, "5.1"));
    httplib::Client client(server.BaseUrl());
    // Only the exact announced file is served. The list covers another file next to the package,
    // the bare folder, a name with a suffix, the file at the root, "..", encoded "." and "/", and
    // the package's absolute path.
    const std::vector<std::string> paths = {
        "/packages/secret.txt", "/packages/", "/packages/vesker-5.1.zip.bak", "/vesker-5.1.zip",
        "/packages/../secret.txt", "/packages/..%2fsecret.txt", "/packages/%2e%2e/secret.txt",
        "/packages/vesker-5.1.zip/../secret.txt", "/packages/%2fetc%2fpasswd", "/packages" + package,
    };
    for (const std::string& path : paths) {
        auto response = client.Get(path.c_str());
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 404) << path;
        // Not even an error page may carry the content of the file next to the package.
        EXPECT_EQ(response->body.find(secret), std::string::npos) << path;
    }
}

// --- statistics --------------------------------------------------------------------------

Json ParseLine(const std::string& line) {
    // Malformed text gives a discarded value instead of an exception. is_object is then false, and
    // comparing it to an expected object fails.
    return Json::parse(line, nullptr, /*allow_exceptions=*/false);
}

TEST_F(UpdateServerTest, RecordsEachStatisticsPostAsOneJsonLine) {
    ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1"));
    httplib::Client client(server.BaseUrl());
    // Both X-Trace headers are kept because Headers allows repeated names, which lets the record's
    // header order be checked.
    const httplib::Headers headers = {{"Authorization", "5d2e7a91c04b6f38a1e95c07d3b8f264"},
                                      {"Accept", "application/json"},
                                      {"X-Trace", "first"},
                                      {"X-Trace", "second"}};
    std::vector<std::string> bodies;
    for (std::string_view path : kStatsPaths) {
        // The body carries an escaped quote, so the record must keep the exact body text through
        // its own JSON encoding.
        bodies.push_back("{\"type\":\"pc\",\"path\":\"" + std::string(path) + "\",\"quote\":\"a\\\"b\"}");
        auto response = client.Post(std::string(path).c_str(), headers, bodies.back(), "application/json");
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 200) << path;
        EXPECT_EQ(ParseLine(response->body), Json::parse(R"({"code":0})")) << response->body;
    }

    // Each accepted POST must add exactly one line to the server's standard output, in the order
    // the posts were sent.
    const std::vector<std::string> lines = server.OutputLines();
    ASSERT_EQ(lines.size(), kStatsPaths.size()) << server.Output();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json record = ParseLine(lines[i]);
        ASSERT_TRUE(record.is_object()) << lines[i];
        EXPECT_EQ(record["path"], std::string(kStatsPaths[i]));
        EXPECT_EQ(record["body"], bodies[i]);
        std::vector<std::pair<std::string, std::string>> received;
        // Headers are recorded as [name, value] pairs, which keeps repeated names apart.
        for (const Json& pair : record["headers"]) received.emplace_back(pair.at(0), pair.at(1));
        std::vector<std::pair<std::string, std::string>> sent(headers.begin(), headers.end());
        // Post adds this header from its content-type argument, so the record must hold it too.
        sent.emplace_back("Content-Type", "application/json");
        for (const auto& header : sent) {
            EXPECT_NE(std::find(received.begin(), received.end(), header), received.end())
                << header.first << " missing in " << lines[i];
        }
        // Relies on sent[2] and sent[3] being the two X-Trace headers, first then second, and
        // checks they keep that order in the record.
        const auto first = std::find(received.begin(), received.end(), sent[2]);
        const auto second = std::find(received.begin(), received.end(), sent[3]);
        EXPECT_LT(first, second) << "a repeated header keeps the order it was sent in";
    }
}

// The bytes 0xFF and 0xFE never occur in UTF-8, so the body cannot go into a JSON string as text.
// The record then carries it under bodyBase64 instead of body.
TEST_F(UpdateServerTest, KeepsBodyBytesThatAreNotUtf8) {
    ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1"));
    httplib::Client client(server.BaseUrl());
    auto response = client.Post(std::string(kHabitStatsPath).c_str(), std::string("\xff\xfe{}"), "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    const std::vector<std::string> lines = server.OutputLines();
    ASSERT_EQ(lines.size(), 1u);
    const Json record = ParseLine(lines[0]);
    ASSERT_TRUE(record.is_object()) << lines[0];
    EXPECT_EQ(record["bodyBase64"], "//57fQ==");
}

TEST_F(UpdateServerTest, DoesNotRecordOtherQueriesOfStatisticsPaths) {
    ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1"));
    httplib::Client client(server.BaseUrl());
    // A statistics path without its query, with another cmd, or with the query of another path is
    // not a statistics post. It gets 404 and adds nothing to standard output.
    for (const std::string target : {"/dcs/DataCollection", "/dcs/DataCollection?cmd=other",
                                     "/veskerservice/sales?cmd=saveData"}) {
        auto response = client.Post(target.c_str(), "{}", "application/json");
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->status, 404) << target;
    }
    EXPECT_EQ(server.Output(), "");
}

TEST_F(UpdateServerTest, AppendsWholeLinesToStatsLogFileFromConcurrentPosts) {
    const std::string logPath = folder_ / "stats.log";
    // The earlier line must survive, showing that the server appends to the log instead of
    // truncating it.
    WriteTextFile(logPath, "earlier line\n");
    ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1", {"--stats-log", logPath}));

    constexpr int kThreads = 6;
    constexpr int kPostsPerThread = 20;
    // Bodies far larger than a stdio buffer, so unguarded writes would interleave.
    const std::string body = "{\"pad\":\"" + std::string(64 * 1024, 'x') + "\"}";
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread has its own client. Post results are not checked here; the line count below
        // shows whether every post was written.
        threads.emplace_back([&server, &body] {
            httplib::Client client(server.BaseUrl());
            for (int i = 0; i < kPostsPerThread; ++i)
                client.Post(std::string(kSalesStatsPath).c_str(), body, "application/json");
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::string log = ReadTextFile(logPath);
    ASSERT_EQ(log.rfind("earlier line\n", 0), 0u) << "the file is appended to";
    std::vector<std::string> lines;
    // Starts after the first newline, skipping the earlier line, and splits the rest into lines.
    for (std::size_t start = log.find('\n') + 1; start < log.size();) {
        const std::size_t end = log.find('\n', start);
        // Every line, the last included, must end with a newline; a torn write would leave a
        // fragment.
        ASSERT_NE(end, std::string::npos) << "the last line is unfinished";
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    // 6 threads times 20 posts gives 120 whole lines, each carrying the full body.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPostsPerThread));
    for (const std::string& line : lines) EXPECT_EQ(ParseLine(line)["body"], body);
    EXPECT_EQ(server.Output(), "") << "nothing goes to standard output";
}

// --- start and end -----------------------------------------------------------------------

TEST_F(UpdateServerTest, EndsCleanlyOnSigtermAndSigint) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        ServerProcess server(kServer, Arguments(WritePackage("pkg"), "5.1"));
        httplib::Client client(server.BaseUrl());
        // One answered request first, so the signal reaches a server that is already serving.
        ASSERT_TRUE(client.Get("/packages/vesker-5.1.zip"));
        // Stop returns the wait status, which must show a normal exit with code 0 and not death by
        // the signal.
        const int status = server.Stop(signalNumber);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signalNumber << " killed it";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << signalNumber;
    }
}

TEST_F(UpdateServerTest, RefusesBadCommandLinesWithUsageAndExitCode2) {
    const std::string package = WritePackage("pkg");
    // In order: nothing at all; no version; no package; no port; a port that is not a number; a
    // port past 65535; an unknown option; an option without its value; a repeated --port; rate 0;
    // a rate that is not a number; a certificate without a key; and a key without a certificate.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"--port", "0", "--package", package},
        {"--port", "0", "--version", "5.1"},
        {"--package", package, "--version", "5.1"},
        {"--port", "http", "--package", package, "--version", "5.1"},
        {"--port", "65536", "--package", package, "--version", "5.1"},
        {"--port", "0", "--package", package, "--version", "5.1", "--bogus", "x"},
        {"--port", "0", "--package", package, "--version", "5.1", "--size"},
        {"--port", "0", "--port", "1", "--package", package, "--version", "5.1"},
        {"--port", "0", "--package", package, "--version", "5.1", "--rate", "0"},
        {"--port", "0", "--package", package, "--version", "5.1", "--rate", "fast"},
        {"--port", "0", "--package", package, "--version", "5.1", "--tls-cert", package},
        {"--port", "0", "--package", package, "--version", "5.1", "--tls-key", package},
    };
    for (const auto& commandLine : commandLines) {
        const ProcessResult result = RunServerToEnd(commandLine);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(commandLine);
        EXPECT_NE(result.errorOutput.find("usage:"), std::string::npos) << result.errorOutput;
    }
}

TEST_F(UpdateServerTest, RefusesPackageItCannotRead) {
    // A missing file and a folder; for both, the message must name the path given.
    for (const std::string& package : {folder_ / "missing.zip", folder_.Path().string()}) {
        const ProcessResult result = RunServerToEnd(Arguments(package, "5.1"));
        EXPECT_EQ(result.exitCode, 2) << package;
        EXPECT_NE(result.errorOutput.find(package), std::string::npos) << result.errorOutput;
    }
}

// Whether `output` shows any 16 characters in a row of the key text in `keyPath` (PEM armour
// lines aside).
bool ShowsKeyMaterial(const std::string& output, const std::string& keyPath) {
    // Slides a 16-character window over each line, so any run of that length found in output
    // counts. A 64-character line gives 49 windows, and lines shorter than 16 give none.
    constexpr std::size_t kPiece = 16;
    std::istringstream lines(ReadTextFile(keyPath));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("-----", 0) == 0) continue;
        for (std::size_t start = 0; start + kPiece <= line.size(); ++start) {
            if (output.find(line.substr(start, kPiece)) != std::string::npos) return true;
        }
    }
    return false;
}

TEST_F(UpdateServerTest, RefusesKeysAndCertificatesThatDoNotLoadWithoutShowingThem) {
    const std::string package = WritePackage("pkg");
    const TestCertificates certificates = MakeCertificates("tls");
    const TestCertificates otherAuthority = MakeCertificates("other");
    const std::string noKey = folder_ / "no.key";
    // Text that is no key file, used both as a signing key and as a TLS key.
    WriteTextFile(noKey, "secret 8f1c2e9a77b04d55aa61c3e0\n");
    const std::string damagedKey = folder_ / "damaged.key";
    // A real key is written first, so only its first character differs from a file that loads.
    WriteNewSigningKey(damagedKey);
    std::string damagedText = ReadTextFile(damagedKey);
    damagedText[0] = damagedText[0] == 'A' ? 'B' : 'A';  // the seed no longer gives the public key held
    WriteTextFile(damagedKey, damagedText);
    const std::string goodKey = folder_ / "good.key";
    WriteNewSigningKey(goodKey);
    struct Case {
        std::vector<std::string> extra;
        std::string named;      // the file the message must name
        std::string keyShown;   // a key file none of whose text may show
    };
    // Cases: a missing signing key; a missing statement; a statement file that is the package; a
    // good key where the message must mention "--from"; unreadable and damaged keys; a certificate
    // that is the package; a TLS key that is no key; and a key from the other authority that does
    // not match the certificate.
    const std::vector<Case> cases = {
        {{"--sign-key", folder_ / "missing.key"}, folder_ / "missing.key", ""},
        {{"--statement", folder_ / "missing.xml"}, folder_ / "missing.xml", ""},
        {{"--statement", package}, package, ""},
        // A small package makes a differential offer, whose statement names the version it is for.
        {{"--sign-key", goodKey}, "--from", goodKey},
        {{"--sign-key", noKey}, noKey, noKey},
        {{"--sign-key", damagedKey}, damagedKey, damagedKey},
        {{"--tls-cert", package, "--tls-key", certificates.serverKey}, package, certificates.serverKey},
        {{"--tls-cert", certificates.serverCert, "--tls-key", noKey}, noKey, noKey},
        {{"--tls-cert", certificates.serverCert, "--tls-key", otherAuthority.serverKey}, otherAuthority.serverKey,
         otherAuthority.serverKey},
    };
    for (const Case& c : cases) {
        const std::string context = testing::PrintToString(c.extra);
        const ProcessResult result = RunServerToEnd(Arguments(package, "5.1", c.extra));
        EXPECT_EQ(result.exitCode, 2) << context;
        EXPECT_NE(result.errorOutput.find(c.named), std::string::npos) << result.errorOutput;
        // An empty keyShown means the case involves no key text that must stay hidden.
        if (!c.keyShown.empty()) {
            EXPECT_FALSE(ShowsKeyMaterial(result.errorOutput, c.keyShown)) << result.errorOutput;
        }
    }
}

TEST_F(UpdateServerTest, RefusesStatsLogItCannotOpen) {
    // The log's folder does not exist, so opening it must fail at start with exit code 2 and a
    // message naming the file.
    const ProcessResult result =
        RunServerToEnd(Arguments(WritePackage("pkg"), "5.1", {"--stats-log", folder_ / "no/such/folder/stats.log"}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errorOutput.find("stats.log"), std::string::npos) << result.errorOutput;
}

}  // namespace
}  // namespace vesker

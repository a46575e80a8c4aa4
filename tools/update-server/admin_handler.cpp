/*
 * Serves the admin report page behind a token check. Answer first sets the no-cache and
 * no-referrer headers, then asks Admits whether the token matches. It then reads the days
 * parameter and asks the field store for the report over that many days ending today. The page is
 * drawn with the current catalogue, or with an empty one when there is none. AddAdminRoutes binds
 * the handler to GET, and ReadAdminToken loads the token once from the first line of a file.
 */
#include "admin_handler.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <string_view>

#include "service/report_days.h"
#include "service/report_page.h"

namespace vesker {

namespace {

// Used when the request carries no days parameter at all.
constexpr int kDefaultDays = 30;
// The largest days value ReadDays accepts; anything above it is answered with 400.
constexpr int kMostDays = 366;
// Lower case, because StartsWithBearer lowers each header character before comparing. The trailing
// space means the token starts right after "bearer ".
constexpr std::string_view kBearer = "bearer ";
constexpr const char* kWhiteSpace = " \t\r\n\v\f";

using Digest = std::array<unsigned char, 32>;

Digest Sha256(const std::string& text) {
    Digest digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// Whether the texts are equal, in a time that tells nothing of where they differ nor of their
// lengths: their digests are compared whole.
bool SameSecret(const std::string& given, const std::string& known) {
    const Digest a = Sha256(given);
    const Digest b = Sha256(known);
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The scheme's name may come in any letter case.
bool StartsWithBearer(const std::string& authorization) {
    // A header shorter than "bearer " cannot match, and this check also keeps the loop from
    // indexing past its end.
    if (authorization.size() < kBearer.size()) return false;
    for (std::size_t i = 0; i < kBearer.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != kBearer[i]) return false;
    return true;
}

// from_chars accepts no '+' and no leading space, so "+5" and " 5" fail. Trailing text fails on
// the end check, so "5x" fails. The bounds refuse "0", "-3" and "400", while "30" gives 30.
std::optional<int> ReadDays(const std::string& text) {
    int days = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (text.empty() || fault != std::errc() || end != text.data() + text.size() || days < 1 || days > kMostDays)
        return std::nullopt;
    return days;
}

// Returns void so that callers can write "return Refuse(...)".
void Refuse(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(message + "\n", "text/plain; charset=utf-8");
}

}  // namespace

AdminHandler::AdminHandler(service::FieldStore& store, CatalogueSource& catalogue, std::string token)
    : store_(store), catalogue_(catalogue), token_(std::move(token)) {}

bool AdminHandler::Admits(const httplib::Request& request) const {
    // Without this check, a header of just "Bearer " would give an empty candidate, and comparing
    // it with an empty token would admit it.
    if (token_.empty()) return false;
    const std::string authorization = request.get_header_value("Authorization");
    // A bearer header takes precedence: when one is present, the query token is never consulted,
    // even if the header's token is wrong. Everything after "bearer " counts, so "Bearer  abc"
    // (two spaces) compares " abc" and fails.
    if (StartsWithBearer(authorization)) return SameSecret(authorization.substr(kBearer.size()), token_);
    return request.has_param("token") && SameSecret(request.get_param_value("token"), token_);
}

void AdminHandler::Answer(const httplib::Request& request, httplib::Response& response) const {
    // Set before the token check, so that 401 answers are not cached either.
    response.set_header("Cache-Control", "no-store");
    response.set_header("Referrer-Policy", "no-referrer");
    if (!Admits(request)) {
        response.set_header("WWW-Authenticate", "Bearer");
        return Refuse(response, 401, "a valid admin token is needed");
    }
    // An absent parameter gives 30; a present but bad one gives nullopt, which becomes the 400
    // below. For example, days=7 asks for the range of 7 days ending today.
    const std::optional<int> days = request.has_param("days") ? ReadDays(request.get_param_value("days")) : kDefaultDays;
    if (!days) return Refuse(response, 400, "days takes a whole number from 1 to 366");
    const service::DayRange range = service::DaysEndingToday(*days);
    // Current can return null when no catalogue was ever loaded; the page is then drawn beside an
    // empty Catalogue, so the field data still shows.
    const std::shared_ptr<const service::Catalogue> catalogue = catalogue_.Current();
    const std::string page = service::ReportPage(store_.Report(range.first, range.last),
                                                 catalogue ? *catalogue : service::Catalogue{});
    // The page draws everything itself: nothing may be fetched and no script may run.
    response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src data:");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(page, "text/html; charset=utf-8");
}

void AddAdminRoutes(httplib::Server& server, AdminHandler& handler) {
    // The pattern matches both "/admin" and "/admin/". The handler is captured by reference, so it
    // must outlive the server.
    server.Get("/admin/?", [&handler](const httplib::Request& request, httplib::Response& response) {
        handler.Answer(request, response);
    });
}

// getline strips '\n' but leaves a '\r' from CRLF files, and the trim below removes it, so "  abc
// \r" gives "abc". An empty file fails getline and gets the "cannot read" error, while a blank
// first line gets the second error.
std::optional<std::string> ReadAdminToken(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line)) {
        error = "cannot read the admin token file " + path;
        return std::nullopt;
    }
    const std::size_t first = line.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        error = "the admin token file " + path + " holds no token on its first line";
        return std::nullopt;
    }
    // find_last_not_of cannot return npos here, because `first` already found a non-space
    // character.
    return line.substr(first, line.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace vesker

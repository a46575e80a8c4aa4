#pragma once

#include <functional>
#include <optional>
#include <string>

#include "answer_cache.h"
#include "catalogue_source.h"
#include "service/release_selection.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

// Answers checks from a catalogue of releases and serves its packages.
//
// A check is offered what the catalogue's choice gives for its client (its unsignedid, its
// softwareversion, its extendParam as the channel, the header X-Vesker-Interactive: 1 when a
// person asked, X-Vesker-Target-Prefix when an administrator holds it to one release line), in
// today's answer form: UpdateFile with the package's signature and, beside it, its signed
// OfferStatement; Description from the release's notes; kitty for a critical release. The
// updater tells a full package from a differential one by Size (20 or more: full), so Size says
// that: at least 20 for a full package, at most 19 for a differential one.
class CatalogueHandler {
public:
    // Told of each check answered: what the client said, and what it was offered.
    using CheckListener = std::function<void(const service::CheckFacts&, const service::SelectedOffer&)>;

    // `packageBase`: where the packages are fetched from (a static server or CDN holding the
    // catalogue's packages/ folder); without it, from this server.
    CatalogueHandler(CatalogueSource& source, std::string urlScheme, std::optional<std::string> packageBase,
                     CheckListener onAnswered = {});

    void AnswerCheck(const httplib::Request& request, httplib::Response& response) const;
    // GET /packages/...: a package the current catalogue lists (whole, or one byte range);
    // 404 for any other path.
    void ServePackage(const httplib::Request& request, httplib::Response& response) const;

private:
    CatalogueSource& source_;
    std::string urlScheme_;
    std::optional<std::string> packageBase_;
    CheckListener onAnswered_;
    mutable AnswerCache answers_;
};

}  // namespace vesker

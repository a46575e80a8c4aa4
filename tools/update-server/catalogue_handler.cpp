/*
 * Answers update checks from the current catalogue and serves that catalogue's package files.
 * AnswerCheck parses the clientinfo body, asks the release selection for an offer and reports it
 * to the listener. It then builds or reuses an offer document for the release, its package and the
 * packages base URL. ServePackage serves only paths the catalogue lists, streaming the whole file
 * or one byte range through a content provider. Each request takes its own snapshot of the
 * catalogue from the source.
 */
#include "catalogue_handler.h"

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "byte_range.h"
#include "check_handler.h"
#include "check_request.h"
#include "offer_document.h"
#include "package_file.h"
#include "package_handler.h"
#include "offer/package_size.h"
#include "service/release_selection.h"

namespace vesker {

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr const char* kPackageType = "application/octet-stream";

// Full packages report at least kFullPackageMegabytes and differential ones at most one less, so
// the updater's size threshold classifies them correctly. With the threshold of 20, a 3 MB full
// package says 20 and a 45 MB differential one says 19.
std::string SizeText(const service::CataloguePackage& package) {
    constexpr std::uint64_t kFullSize = kFullPackageMegabytes;
    const std::uint64_t megabytes = std::stoull(WholeMegabytes(package.length));
    return std::to_string(package.IsFull() ? std::max(megabytes, kFullSize) : std::min(megabytes, kFullSize - 1));
}

// The folder of a package's URL: the catalogue's layout below the packages base.
std::string FolderOf(const service::CatalogueRelease& release, const service::CataloguePackage& package,
                     const std::string& packagesBase) {
    // Drops the catalogue's packages-folder prefix and the trailing "/file", then puts
    // packagesBase in its place.
    const std::string path = service::PackagePath(release, package);  // packages/V/[from-V0/]file
    const std::string inside = path.substr(std::string(service::kPackagesFolder).size());
    return packagesBase + inside.substr(0, inside.rfind('/'));
}

// A zero length gets an empty body without a provider. The stream is shared with the provider
// lambda, so it lives as long as httplib keeps calling it.
void ServeFileRange(const std::string& path, std::uint64_t first, std::uint64_t length, httplib::Response& response) {
    if (length == 0) {
        response.set_content("", kPackageType);
        return;
    }
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    response.set_content_provider(length, kPackageType,
                                  [file, first](std::size_t offset, std::size_t count, httplib::DataSink& sink) {
                                      std::vector<char> piece(std::min<std::size_t>(count, 256 * 1024));
                                      // Each call seeks to first + offset, because httplib passes
                                      // offsets relative to the served part. It reads at most 256
                                      // KiB per call.
                                      file->seekg(static_cast<std::streamoff>(first + offset));
                                      file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                                      // Returning false when nothing was read ends the response
                                      // short; this covers a file that failed to open or shrank
                                      // after its size was taken.
                                      if (file->gcount() <= 0) return false;
                                      return sink.write(piece.data(), static_cast<std::size_t>(file->gcount()));
                                  });
}

std::string OfferDocument(const service::CatalogueRelease& release, const service::CataloguePackage& package,
                          const std::string& packagesBase) {
    ReleaseOffer offer;
    offer.version = release.version;
    offer.size = SizeText(package);
    offer.fileName = package.fileName;
    offer.folderUrl = FolderOf(release, package, packagesBase);
    offer.md5 = package.md5;
    offer.signature = package.signature;
    offer.statement = package.statement;
    offer.operatingSystem = "Linux";
    offer.description = release.notes.empty() ? "A new release of Vesker is ready to install." : release.notes;
    // kitty is set only for critical releases and left absent otherwise.
    if (release.critical) offer.kitty = "1";
    return BuildOfferDocument(offer);
}

}  // namespace

CatalogueHandler::CatalogueHandler(CatalogueSource& source, std::string urlScheme, std::optional<std::string> packageBase,
                                   CheckListener onAnswered)
    : source_(source),
      urlScheme_(std::move(urlScheme)),
      packageBase_(std::move(packageBase)),
      onAnswered_(std::move(onAnswered)) {}

void CatalogueHandler::AnswerCheck(const httplib::Request& request, httplib::Response& response) const {
    // A body that does not parse is refused before any selection or listener call.
    const std::optional<ClientFacts> client = ReadClientFacts(request.body);
    if (!client) {
        response.status = 400;
        response.set_content("the body is not a clientinfo document\n", "text/plain");
        return;
    }
    service::CheckFacts facts{client->clientId, client->version, client->channel,
                              request.get_header_value("X-Vesker-Interactive") == "1",
                              request.get_header_value("X-Vesker-Target-Prefix")};
    const std::shared_ptr<const service::Catalogue> catalogue = source_.Current();
    const service::SelectedOffer chosen = service::SelectOffer(*catalogue, facts);
    // The listener sees every parsed check, including up-to-date ones and ones later refused for a
    // bad Host.
    if (onAnswered_) onAnswered_(facts, chosen);
    if (chosen.release == nullptr) {
        // Built once per process and reused for every up-to-date answer.
        static const std::string upToDate = BuildUpToDateDocument();
        response.set_content(upToDate, kXmlType);
        return;
    }
    // A configured package base takes precedence; only without one is the URL built from the
    // request's Host.
    std::optional<std::string> base = packageBase_;
    if (!base) base = PackagesFolderUrl(request, urlScheme_);
    if (!base) {
        response.status = 400;
        response.set_content("the Host header is not a plain host and port\n", "text/plain");
        return;
    }
    // The base is part of the key because it can differ per Host header. The newlines separate the
    // fields, so distinct versions cannot join into the same text.
    const std::string key = chosen.release->version + '\n' + chosen.package->fromVersion + '\n' + *base;
    // The lambda captures by reference and is only called inside Get, while `chosen` and `base`
    // still exist.
    response.set_content(answers_.Get(catalogue, key, [&] { return OfferDocument(*chosen.release, *chosen.package, *base); }),
                         kXmlType);
}

void CatalogueHandler::ServePackage(const httplib::Request& request, httplib::Response& response) const {
    const std::shared_ptr<const service::Catalogue> catalogue = source_.Current();
    // The leading '/' is dropped, so the path compares with PackagePath's form.
    const std::string wanted = request.path.substr(1);  // "packages/..."
    // Only paths the catalogue lists are served; any other path, whatever it names on disk, falls
    // through to 404.
    for (const service::CatalogueRelease& release : catalogue->releases) {
        for (const service::CataloguePackage& package : release.packages) {
            if (service::PackagePath(release, package) != wanted) continue;
            const std::string path = source_.Folder() + "/" + wanted;
            std::error_code error;
            const std::uint64_t size = std::filesystem::file_size(path, error);
            // A missing or unreadable file leaves the inner loop, and unless another release lists
            // the same path, the request ends in 404.
            if (error) break;
            // The ranges are answered here; the library must not apply them a second time.
            const_cast<httplib::Request&>(request).ranges.clear();
            const RangeRequest range =
                ParseRangeHeader(request.has_header("Range") ? request.get_header_value("Range") : "", size);
            response.set_header("Accept-Ranges", "bytes");
            switch (range.kind) {
            case RangeRequest::Kind::kWhole:
                ServeFileRange(path, 0, size, response);
                return;
            case RangeRequest::Kind::kPart:
                response.status = 206;
                response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                         std::to_string(range.last) + "/" + std::to_string(size));
                // An inclusive range gives its length, so 0-99 gives 100 bytes.
                ServeFileRange(path, range.first, range.last - range.first + 1, response);
                return;
            case RangeRequest::Kind::kUnsatisfiable:
                response.status = 416;
                // A 416 carries no body, only the resource's full size.
                response.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
        }
    }
    response.status = 404;
}

}  // namespace vesker

// The update server's answer to a check: whether it offers a release, the offer read from it,
// the package's place in the download folder, and the version order it is compared by.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "update/offer.h"
#include "update/package_paths.h"
#include "update/update_protocol.h"
#include "util/version_order.h"

namespace vesker::fuzz {
namespace {

void CheckOffer(const std::string& answer) {
    const UpdateProtocol protocol(std::wstring{});
    const std::optional<Offer> offer = ReadOffer(answer);
    FUZZ_CHECK(offer.has_value() == (!answer.empty() && protocol.HasNewVersion(answer)));
    UpdateInfo info;
    FUZZ_CHECK(protocol.ParseUpdateInfo(answer, info));
    if (!offer) return;

    FUZZ_CHECK(offer->version == info.Get("Version") && offer->fileName == info.Get("FileName"));
    FUZZ_CHECK(offer->fullPackage == IsFullPackage(answer));
    FUZZ_CHECK(offer->kitty == OfferAttribute(answer, "kitty"));
    FUZZ_CHECK(!IsNewerVersion(offer->version, offer->version));

    // The package file named by the server lies directly in the download folder, or is refused.
    const PackagePaths paths("/suite/VeskerUpdate/", "/suite/VeskerUpdate/", nullptr, nullptr);
    const std::string file = paths.PackageFile(offer->fileName);
    if (file.empty()) return;
    const std::filesystem::path normal = std::filesystem::path(file).lexically_normal();
    FUZZ_CHECK(normal.parent_path() == "/suite/VeskerUpdate/download" && normal.filename() == offer->fileName);
}

bool SameVersion(std::string_view a, std::string_view b) { return !IsNewerVersion(a, b) && !IsNewerVersion(b, a); }

// The version order is a strict weak order, whatever the texts hold: never newer than itself,
// never newer both ways, newer and "the same version" both carried through a third text.
// Missing parts count as 0, and a part added after the last one makes a text no older.
void CheckVersionOrder(std::string_view a, std::string_view b, std::string_view c) {
    FUZZ_CHECK(!IsNewerVersion(a, a));
    FUZZ_CHECK(!(IsNewerVersion(a, b) && IsNewerVersion(b, a)));
    if (IsNewerVersion(a, b) && IsNewerVersion(b, c)) FUZZ_CHECK(IsNewerVersion(a, c));
    if (SameVersion(a, b) && SameVersion(b, c)) FUZZ_CHECK(SameVersion(a, c));
    if (SameVersion(a, b)) FUZZ_CHECK(IsNewerVersion(a, c) == IsNewerVersion(b, c));
    if (a == b) FUZZ_CHECK(SameVersion(a, b));

    const std::string withZero = std::string(a) + ".0";
    const std::string withMore = std::string(a) + "." + std::string(b);
    FUZZ_CHECK(SameVersion(a, withZero));
    FUZZ_CHECK(!IsNewerVersion(a, withMore));
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    vesker::fuzz::CheckOffer(answer);
    const std::string_view whole = answer;
    const std::size_t third = size / 3;
    vesker::fuzz::CheckVersionOrder(whole.substr(0, third), whole.substr(third, third), whole.substr(2 * third));
    return 0;
}

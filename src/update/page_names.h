#pragma once

namespace vesker {

// The routes of the page bundle (home.html#/<route>); each page reports its route as its title.
namespace route {
inline constexpr const char* kLoading = "loading";
inline constexpr const char* kNewVersion = "newver";
inline constexpr const char* kDownload = "download";
inline constexpr const char* kInfo = "info";
inline constexpr const char* kDetail = "detail";
inline constexpr const char* kSetting = "setting";
}  // namespace route

// The stage words of the page's progress bars (changeDownProcress).
namespace stage_word {
inline constexpr const char* kDownload = "download";
inline constexpr const char* kUnpack = "unpress";
inline constexpr const char* kInstall = "install";
}  // namespace stage_word

// The reasons the info page shows, as showInfo('error', reason).
inline constexpr const char* kFailurePost = "post";          // no check answered
inline constexpr const char* kFailureDownload = "download";  // the package did not arrive whole
inline constexpr const char* kFailureNoDisk = "nodisk";      // no room for the package
inline constexpr const char* kFailureUnpack = "unpack";
inline constexpr const char* kFailureInstall = "install";
inline constexpr const char* kFailureSignature = "signature";
inline constexpr const char* kNoVersion = "noVersion";

// The package types of setdftype, and its marker of the stand-alone setup.
inline constexpr const char* kFullPackageType = "exe";
inline constexpr const char* kDifferentialPackageType = "rar";
inline constexpr const char* kStandAloneMarker = "mini";

}  // namespace vesker

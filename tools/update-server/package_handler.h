#pragma once

#include <cstdint>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

struct PackageFile;

// Folder under which the package is served.
inline constexpr const char* kPackagesFolder = "/packages";

// Answers GET /packages/<name>: the package when <name> is its file name (whole, or one
// byte range), 404 for any other name. Only the package's bytes in memory are ever served.
// `bytesPerSecond` slows the body down to about that speed; 0 sends it as fast as it goes.
void ServePackage(const PackageFile& package, std::uint64_t bytesPerSecond, const httplib::Request& request,
                  httplib::Response& response);

}  // namespace vesker

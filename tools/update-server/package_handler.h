#pragma once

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
void ServePackage(const PackageFile& package, const httplib::Request& request, httplib::Response& response);

}  // namespace vesker

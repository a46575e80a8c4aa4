#include "package_handler.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "byte_range.h"
#include "package_file.h"

namespace vesker {

namespace {

constexpr const char* kPackageType = "application/octet-stream";

// A slowed body goes out in slices of a tenth of a second's worth.
constexpr int kSlicesPerSecond = 10;

void SetBody(const std::string& bytes, std::uint64_t first, std::uint64_t length, std::uint64_t bytesPerSecond,
             httplib::Response& response) {
    if (length == 0) {
        response.set_content("", kPackageType);
        return;
    }
    const std::uint64_t slice = bytesPerSecond == 0 ? length : std::max<std::uint64_t>(1, bytesPerSecond / kSlicesPerSecond);
    response.set_content_provider(
        length, kPackageType, [&bytes, first, slice](std::size_t offset, std::size_t count, httplib::DataSink& sink) {
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count, slice));
            if (part < count) std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kSlicesPerSecond));
            return sink.write(bytes.data() + first + offset, part);
        });
}

std::string RangeHeaderOf(const httplib::Request& request) {
    return request.has_header("Range") ? request.get_header_value("Range") : std::string();
}

}  // namespace

void ServePackage(const PackageFile& package, std::uint64_t bytesPerSecond, const httplib::Request& request,
                  httplib::Response& response) {
    if (request.path != std::string(kPackagesFolder) + "/" + package.fileName) {
        response.status = 404;
        return;
    }
    // The library would apply the parsed ranges to this answer a second time, and it does not
    // cut a range's end to the size; the ranges are answered here, so take them away from it.
    // The request object itself is not const, so this is well defined.
    const_cast<httplib::Request&>(request).ranges.clear();

    const std::uint64_t size = package.bytes.size();
    const RangeRequest range = ParseRangeHeader(RangeHeaderOf(request), size);
    response.set_header("Accept-Ranges", "bytes");
    switch (range.kind) {
    case RangeRequest::Kind::kWhole:
        response.status = 200;
        SetBody(package.bytes, 0, size, bytesPerSecond, response);
        break;
    case RangeRequest::Kind::kPart:
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.last) + "/" + std::to_string(size));
        SetBody(package.bytes, range.first, range.last - range.first + 1, bytesPerSecond, response);
        break;
    case RangeRequest::Kind::kUnsatisfiable:
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        break;
    }
}

}  // namespace vesker

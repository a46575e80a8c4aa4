#pragma once

#include <cstdint>
#include <string_view>

namespace vesker {

// What a Range header asks of a resource of known size.
struct RangeRequest {
    enum class Kind { kWhole, kPart, kUnsatisfiable };
    Kind kind = Kind::kWhole;
    std::uint64_t first = 0;  // with kPart: the first byte served
    std::uint64_t last = 0;   // with kPart: the last byte served, inside the resource
};

// Reads the value of a Range header (empty when there is none) against `size` bytes. One
// "bytes=" range is served in part (its end cut to the resource) or is unsatisfiable; anything
// else, such as several ranges, is answered with the whole resource, which HTTP allows.
RangeRequest ParseRangeHeader(std::string_view header, std::uint64_t size);

}  // namespace vesker

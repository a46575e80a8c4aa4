#include "update/version_order.h"

#include <algorithm>

namespace vesker {

bool IsNewerVersion(std::string_view offered, std::string_view known) {
    // True when `known` comes before `offered`: byte by byte as unsigned values, and a
    // prefix before the longer text.
    return std::lexicographical_compare(known.begin(), known.end(), offered.begin(), offered.end(),
                                        [](char a, char b) {
                                            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
                                        });
}

}  // namespace vesker

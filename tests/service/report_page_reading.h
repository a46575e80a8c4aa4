#pragma once

#include <cstddef>
#include <string>

namespace vesker::service::test {

// How often `part` stands in `text`, occurrences not overlapping.
inline std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The report page's svg element with the id, whole, as the page or a browser's DOM of it holds it;
// empty when there is none.
inline std::string Plot(const std::string& page, const std::string& id) {
    const std::size_t start = page.find("<svg id=\"" + id + "\"");
    if (start == std::string::npos) return "";
    return page.substr(start, page.find("</svg>", start) + 6 - start);
}

}  // namespace vesker::service::test

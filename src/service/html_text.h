#pragma once

#include <string>
#include <string_view>

namespace vesker::service {

// `text` as it may stand in HTML or SVG text and in quoted attribute values: & < > " ' escaped.
std::string HtmlEscaped(std::string_view text);

}  // namespace vesker::service

#pragma once

#include <string>
#include <vector>

namespace vesker {

// The two check URLs (the configured `url` and `defaultUrl`) in the order to try them: the
// default URL first when the user's proxy is the maker's own (its text holds "kvo"), the
// configured URL first otherwise. Empty URLs stay in the list.
std::vector<std::string> BuildUrlList(const std::string& url, const std::string& defaultUrl);

}  // namespace vesker

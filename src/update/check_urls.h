#pragma once

#include <string>
#include <vector>

namespace vesker {

// The two check URLs of the configuration at `configPath`, in the order to try them: the
// default URL first when the user's proxy is the maker's own (its text holds "kvo"), the
// configured URL first otherwise. Empty URLs stay in the list.
std::vector<std::string> BuildUrlList(const std::string& configPath);

}  // namespace vesker

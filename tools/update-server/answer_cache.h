#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "service/release_catalogue.h"

namespace vesker {

// The answer documents of one catalogue, made once each: every client offered the same package
// under the same base URL gets the same bytes. A new catalogue starts a new cache.
class AnswerCache {
public:
    // The document of `key` within `catalogue`, made by `make` the first time.
    std::string Get(const std::shared_ptr<const service::Catalogue>& catalogue, const std::string& key,
                    const std::function<std::string()>& make);

private:
    static constexpr std::size_t kMostAnswers = 1024;  // base URLs come from Host headers

    std::mutex mutex_;
    std::shared_ptr<const service::Catalogue> catalogue_;  // held, so its address is not reused
    std::map<std::string, std::string> answers_;
};

}  // namespace vesker

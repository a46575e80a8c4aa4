/*
 * Caches answer documents for a single catalogue under a mutex; a different catalogue pointer
 * empties the map. make runs outside the lock, so two threads may build the same key, and emplace
 * keeps whichever was stored first.
 */
#include "answer_cache.h"

namespace vesker {

std::string AnswerCache::Get(const std::shared_ptr<const service::Catalogue>& catalogue, const std::string& key,
                             const std::function<std::string()>& make) {
    {
        std::lock_guard lock(mutex_);
        if (catalogue_ != catalogue) {
            catalogue_ = catalogue;
            answers_.clear();
        }
        if (const auto found = answers_.find(key); found != answers_.end()) return found->second;
    }
    std::string answer = make();
    std::lock_guard lock(mutex_);
    if (catalogue_ == catalogue && answers_.size() < kMostAnswers) answers_.emplace(key, answer);
    return answer;
}

}  // namespace vesker

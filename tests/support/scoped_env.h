#pragma once

#include <optional>
#include <string>

namespace vesker::test {

// Sets (or, with std::nullopt, unsets) one environment variable and restores its old value
// when the object goes out of scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace vesker::test

#pragma once

#include <string>
#include <vector>

namespace vesker::test {

// Pointers into `texts`, null-terminated, as exec wants them; good while `texts` stays as it is.
inline std::vector<char*> PointerVector(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace vesker::test

#pragma once

#include <string>
#include <vector>

#include "platform/page_host.h"

namespace vesker::test {

// A page sink that keeps the titles reported, in order.
class TitleRecorder : public platform::PageEvents {
public:
    void OnTitleChange(const std::string& title) override { titles.push_back(title); }
    void OnPageClick(const std::string&) override {}
    void OnDocumentComplete() override {}
    void OnBeforeNavigate() override {}
    std::vector<std::string> titles;
};

}  // namespace vesker::test

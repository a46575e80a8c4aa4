#pragma once

#include <string>
#include <utility>
#include <vector>

#include "offer/package_size.h"
#include "util/program_folder.h"

namespace vesker {

// The offer of a check response: an ordered map from key to value in which the first
// insertion of a key wins. Keys: "Description", "URL", "FileName", "Size",
// "OperatingSystem", "Version", "MD5", "FilePath".
class UpdateInfo {
public:
    // Adds the pair unless the key is present; false when it was.
    bool Insert(const std::string& key, const std::string& value);
    // The key's value; empty text when absent.
    std::string Get(const std::string& key) const;
    bool Contains(const std::string& key) const;
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// Writes the check request and reads the server's answer. Holds nothing but the updater's
// folder, whose config/local.xml the request is built from; make one where it is needed.
class UpdateProtocol {
public:
    explicit UpdateProtocol(std::wstring updaterFolder = GetProgramFolder());

    // Appends the whole `clientinfo` request, built from the local profile as it is now; a
    // `channel` given (the administrator's) stands in place of the profile's branch.
    void BuildCheckRequest(std::string& output, const std::string& channel = {}) const;

    // True when the response offers an update: an `UpdateFile` element and no `ErrMsg`.
    bool HasNewVersion(const std::string& response) const;

    // Inserts the offer's values into `info`; always true.
    bool ParseUpdateInfo(const std::string& response, UpdateInfo& info) const;

private:
    std::wstring updaterFolder_;
};

// True for a full setup package: the offer's "Size" begins with a number of 20 or more.
bool IsFullPackage(const std::string& response);

// The attribute of the response's first UpdateFile element; empty when it is missing or
// when the response is not XML.
std::string OfferAttribute(const std::string& response, const char* attribute);
// The same for the first element of that name.
std::string AnswerAttribute(const std::string& response, const char* element, const char* attribute);

}  // namespace vesker

/*
 * Builds the XML check request from the updater's local profile and reads the server's XML answer
 * into an UpdateInfo. UpdateInfo keeps insertion order and refuses a second value for a key, which
 * lets ParseUpdateInfo list its preferred sources first and fallbacks after them. The free
 * functions parse the response afresh on each call, each into a document of its own.
 */
#include "update/update_protocol.h"

#include <tinyxml2.h>

#include "config/config_store.h"
#include "config/xml_doc.h"
#include "offer/package_size.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

constexpr const char* kDeclaration = R"(xml version="1.0" encoding="UTF-8")";
constexpr const char* kLocalProfile = "config/local.xml";

// Calls one of the store's getters through a member pointer and drops its result, so a value the
// getter cannot supply comes back as empty text.
std::string ProfileValue(const ConfigStore& store, bool (ConfigStore::*get)(std::string&) const) {
    std::string value;
    (store.*get)(value);
    return value;
}

}  // namespace

// Each insert scans every entry through Contains, so the cost grows with the number of keys.
bool UpdateInfo::Insert(const std::string& key, const std::string& value) {
    if (Contains(key)) return false;
    entries_.emplace_back(key, value);
    return true;
}

// The first match is returned; since Insert refuses duplicates, there is only ever one.
std::string UpdateInfo::Get(const std::string& key) const {
    for (const auto& [k, v] : entries_) {
        if (k == key) return v;
    }
    return {};
}

bool UpdateInfo::Contains(const std::string& key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) return true;
    }
    return false;
}

UpdateProtocol::UpdateProtocol(std::wstring updaterFolder) : updaterFolder_(std::move(updaterFolder)) {}

void UpdateProtocol::BuildCheckRequest(std::string& output, const std::string& channel) const {
    XmlDoc document;
    tinyxml2::XMLElement* clientInfo = document.CreateDocument(kDeclaration, "clientinfo");

    std::string macAdd, osVersion, softVersion, sysLan, branch, device;
    {
        // A store of its own, read afresh for every request; a failed load leaves all six empty.
        ConfigStore localProfile;
        // The folder text is followed directly by "config/local.xml", so the folder must end with
        // its separator for this path to name the file inside it.
        localProfile.Load(WideToAnsi(updaterFolder_) + kLocalProfile);
        macAdd = ProfileValue(localProfile, &ConfigStore::GetMacAdd);
        osVersion = ProfileValue(localProfile, &ConfigStore::GetOsVersion);
        softVersion = ProfileValue(localProfile, &ConfigStore::GetSoftVersion);
        sysLan = ProfileValue(localProfile, &ConfigStore::GetSysLan);
        // A non-empty channel replaces the profile's branch: channel "beta" sends extendParam
        // "beta" whatever the profile says.
        branch = channel.empty() ? ProfileValue(localProfile, &ConfigStore::GetBranch) : channel;
        device = ProfileValue(localProfile, &ConfigStore::GetDevice);
    }
    // The profile is loaded before this test, so a document that could not be created still costs
    // a load, and output is left as it was.
    if (clientInfo == nullptr) return;

    // AppendTextElement gives every child a text node, empty ones too, so the printer writes
    // "<x></x>" and never "<x/>".
    const std::pair<const char*, std::string> children[] = {
        {"operatingsystem", osVersion},
        {"device", device},
        {"softwareversion", softVersion},
        {"unsignedid", macAdd},
        {"clientgroup", "95002"},
        {"language", sysLan},
        {"Architecture", "x86"},
        {"OSCalSize", "32bit"},
        {"whetherauto", "1"},
        {"extendParam", branch},
        {"firmwareversion", ""},
        {"auth", ""},
        {"WinInISOVersion", ""},
        {"MacInISOVersion", ""},
        {"LinInISOVersion", ""},
        {"OSLanguage", "2052"},
        {"Generation", softVersion},
    };
    // Children are appended in the array's order, which is the order they take in the request.
    for (const auto& [name, value] : children) AppendTextElement(document, clientInfo, name, value);

    // Appends rather than assigns, so any text already in output stays in front of the request.
    output += document.ToText();
}

bool UpdateProtocol::HasNewVersion(const std::string& response) const {
    XmlDoc document;
    document.LoadText(response);
    // An ErrMsg element anywhere outweighs an UpdateFile element.
    if (document.FindElement("ErrMsg") != nullptr) return false;
    return document.FindElement("UpdateFile") != nullptr;
}

bool UpdateProtocol::ParseUpdateInfo(const std::string& response, UpdateInfo& info) const {
    XmlDoc document;
    document.LoadText(response);

    // Each value goes in only when its element exists; a missing attribute gives empty text.
    auto fromElement = [&](const char* element, const char* key) {
        std::string value;
        if (document.GetElementText(element, value)) info.Insert(key, value);
    };
    auto fromOffer = [&](const char* attribute, const char* key) {
        std::string value;
        if (document.GetAttribute("UpdateFile", attribute, value)) info.Insert(key, value);
    };
    fromElement("Description", "Description");
    fromElement("URL", "URL");
    fromOffer("Filename", "FileName");
    fromOffer("Description", "Description");  // only when there was no Description element
    fromOffer("Size", "Size");
    fromOffer("OperatingSystem", "OperatingSystem");
    fromOffer("Version", "Version");
    fromOffer("MD5", "MD5");
    // The offer's URL attribute is kept as FilePath, apart from the URL element's value, which is
    // kept under URL.
    fromOffer("URL", "FilePath");
    return true;
}

bool IsFullPackage(const std::string& response) {
    UpdateInfo info;
    // An empty folder is enough here, because parsing never reads the profile.
    UpdateProtocol(std::wstring()).ParseUpdateInfo(response, info);
    return IsFullPackageSize(info.Get("Size"));
}


std::string AnswerAttribute(const std::string& response, const char* element, const char* attribute) {
    XmlDoc document;
    std::string value;
    // Without a successful load no attribute is looked up, and the result stays empty.
    if (document.LoadText(response)) document.GetAttribute(element, attribute, value);
    return value;
}

std::string OfferAttribute(const std::string& response, const char* attribute) {
    return AnswerAttribute(response, "UpdateFile", attribute);
}

}  // namespace vesker

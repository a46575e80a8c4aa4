/*
 * Keeps the program's settings and local profile as one XML document held in an XmlDoc and reached
 * through fixed key names. Load or CreateDefault fills the document, getters look keys up
 * depth-first from the root, setters change keys or add them under `rootconfig`, and Save writes
 * the document back. The store holds no path, so the caller passes the same one each time. Values
 * are never checked or converted: every one stays text.
 */
#include "config/config_store.h"

#include <tinyxml2.h>

#include <cstring>

#include "util/files.h"
#include "util/folders.h"

namespace vesker {

namespace {

constexpr const char* kRootName = "rootconfig";
// The document Reset starts from is a declaration and an empty `rootconfig` root, so HasRootConfig
// holds afterwards and every setter can append its key.
constexpr const char* kDefaultDocument = R"(<?xml version="1.0" encoding="utf-8"?><rootconfig></rootconfig>)";

// Keys of the local profile; each has a getter and a setter.
constexpr const char* kUpdateTime = "updatetime";
constexpr const char* kSoftVersion = "softversion";
constexpr const char* kOsVersion = "osversion";
constexpr const char* kMacAdd = "macadd";
constexpr const char* kSysLan = "syslan";
constexpr const char* kCkSet = "ckset";
constexpr const char* kNewVer = "newver";
constexpr const char* kBranch = "branch";
constexpr const char* kDevice = "device";
constexpr const char* kDifferSetter = "differSetter";
constexpr const char* kDifferSetterExe = "differSetterexe";
constexpr const char* kAutoSet = "autoset";

}  // namespace

bool ConfigStore::Load(const std::string& path) { return document_.LoadFile(path); }

bool ConfigStore::CreateDefault(const std::string& path) {
    MakeFolder("./config");
    // The file's content is not read here: when it opens, the store keeps whatever document it
    // held before, which may be none.
    if (!CanOpenForReading(path)) Reset();
    return true;
}

void ConfigStore::Reset() { document_.LoadText(kDefaultDocument); }

bool ConfigStore::HasRootConfig() const {
    const tinyxml2::XMLDocument* document = document_.Document();
    // There is no document when creating one failed, and a failed load leaves one without a root;
    // both cases give false.
    const tinyxml2::XMLElement* root = document != nullptr ? document->RootElement() : nullptr;
    return root != nullptr && std::strcmp(root->Name(), kRootName) == 0;
}

bool ConfigStore::Save(const std::string& path) const { return document_.SaveFile(path); }

std::string ConfigStore::ElementValue(const char* key) const {
    std::string value;
    // The lookup appends to a fresh string, so the result is the text alone. A missing element and
    // an element without text both give empty text, and callers cannot tell them apart.
    document_.GetElementText(key, value);
    return value;
}

std::string ConfigStore::AttributeValue(const char* element, const char* attribute) const {
    std::string value;
    // Reads from the first element of that name, depth-first from the root; the attribute on any
    // later element of the same name is never seen.
    document_.GetAttribute(element, attribute, value);
    return value;
}

// Unlike ElementValue, the caller's text is kept: output "v" and element text "beta" give "vbeta".
// A missing element leaves output as it was and gives false.
bool ConfigStore::AppendValue(const char* key, std::string& output) const {
    return document_.GetElementText(key, output);
}

// On the default document, "beta" for branch finds no branch element and appends
// <branch>beta</branch> under the root; a second call finds that element and replaces its text. A
// key found elsewhere in the tree is changed where it stands.
bool ConfigStore::SetValue(const char* key, const std::string& value) {
    return document_.SetElementText(kRootName, key, value);
}

std::string ConfigStore::GetUrl() const { return ElementValue("url"); }
std::string ConfigStore::GetDefUrl() const { return ElementValue("defurl"); }
std::string ConfigStore::GetReportUrl() const { return ElementValue("reportUrl"); }
std::string ConfigStore::GetDownloadPath() const { return ElementValue("downloadPath"); }
std::string ConfigStore::GetConnectTimeout() const { return AttributeValue("http", "CONNECT_TIMEOUT"); }
std::string ConfigStore::GetRetryConnectTimes() const { return AttributeValue("http", "RETRY_CONNECT_TIMES"); }
std::string ConfigStore::GetLogSwitch() const { return AttributeValue("http", "LOG"); }
std::string ConfigStore::GetCaFile() const { return AttributeValue("http", "CA_FILE"); }
std::string ConfigStore::GetMot() const { return AttributeValue("setting", "MOT"); }
std::string ConfigStore::GetCheckHours() const { return AttributeValue("setting", "CHECK_HOURS"); }
std::string ConfigStore::GetUrlDetail() const { return ElementValue("url_detail"); }

bool ConfigStore::GetBranch(std::string& output) const { return AppendValue(kBranch, output); }
bool ConfigStore::GetDevice(std::string& output) const { return AppendValue(kDevice, output); }
bool ConfigStore::GetSoftVersion(std::string& output) const { return AppendValue(kSoftVersion, output); }
bool ConfigStore::GetUpdateTime(std::string& output) const { return AppendValue(kUpdateTime, output); }
bool ConfigStore::GetOsVersion(std::string& output) const { return AppendValue(kOsVersion, output); }
bool ConfigStore::GetMacAdd(std::string& output) const { return AppendValue(kMacAdd, output); }
bool ConfigStore::GetSysLan(std::string& output) const { return AppendValue(kSysLan, output); }
bool ConfigStore::GetCkSet(std::string& output) const { return AppendValue(kCkSet, output); }
bool ConfigStore::GetNewVer(std::string& output) const { return AppendValue(kNewVer, output); }
bool ConfigStore::GetDifferSetter(std::string& output) const { return AppendValue(kDifferSetter, output); }
bool ConfigStore::GetDifferSetterExe(std::string& output) const { return AppendValue(kDifferSetterExe, output); }
bool ConfigStore::GetAutoSet(std::string& output) const { return AppendValue(kAutoSet, output); }
bool ConfigStore::GetMd5(std::string& output) const { return AppendValue("md5", output); }
std::vector<std::string> ConfigStore::GetPublicKeys() const {
    std::vector<std::string> keys;
    // Only the first publicKey found depth-first and the publicKey siblings after it are
    // collected; publicKey elements under a different parent are skipped.
    for (const tinyxml2::XMLElement* key = document_.FindElement("publicKey"); key != nullptr;
         key = key->NextSiblingElement("publicKey"))
        keys.emplace_back(key->GetText() != nullptr ? key->GetText() : "");
    return keys;
}

bool ConfigStore::SetUpdateTime(const std::string& value) { return SetValue(kUpdateTime, value); }
bool ConfigStore::SetSoftVersion(const std::string& value) { return SetValue(kSoftVersion, value); }
bool ConfigStore::SetOsVersion(const std::string& value) { return SetValue(kOsVersion, value); }
bool ConfigStore::SetMacAdd(const std::string& value) { return SetValue(kMacAdd, value); }
bool ConfigStore::SetSysLan(const std::string& value) { return SetValue(kSysLan, value); }
bool ConfigStore::SetCkSet(const std::string& value) { return SetValue(kCkSet, value); }
bool ConfigStore::SetNewVer(const std::string& value) { return SetValue(kNewVer, value); }
bool ConfigStore::SetBranch(const std::string& value) { return SetValue(kBranch, value); }
bool ConfigStore::SetDevice(const std::string& value) { return SetValue(kDevice, value); }
bool ConfigStore::SetDifferSetter(const std::string& value) { return SetValue(kDifferSetter, value); }
bool ConfigStore::SetDifferSetterExe(const std::string& value) { return SetValue(kDifferSetterExe, value); }
bool ConfigStore::SetAutoSet(const std::string& value) { return SetValue(kAutoSet, value); }
bool ConfigStore::SetMd5(const std::string& value) { return SetValue("md5", value); }

}  // namespace vesker

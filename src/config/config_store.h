#pragma once

#include <string>
#include <vector>

#include "config/xml_doc.h"

namespace vesker {

// Key-value store over one small XML file whose root element is `rootconfig`. A key is the
// first element of its name anywhere in the document (or an attribute of one); every value
// is text. The store does not remember its path: Load and Save each take one.
class ConfigStore {
public:
    ConfigStore() = default;
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // An empty path returns false and keeps the document; any other failure leaves the
    // store empty (getters find nothing, setters fail).
    bool Load(const std::string& path);
    // Makes "./config" in the current folder. When the file cannot be opened, the store
    // starts from the empty `rootconfig` document; otherwise it is left as it was. Always true.
    bool CreateDefault(const std::string& path);
    // Starts again from the empty `rootconfig` document, whatever the store held.
    void Reset();
    // Whether the document's root element is `rootconfig`, the one a setter adds keys to.
    bool HasRootConfig() const;
    // Writes the document in indented form, replacing the file whole; false when nothing
    // was written (an empty store is never written over a file).
    bool Save(const std::string& path) const;

    // config/config.xml; empty text when missing.
    std::string GetUrl() const;
    std::string GetDefUrl() const;
    std::string GetDownloadPath() const;
    std::string GetConnectTimeout() const;
    std::string GetRetryConnectTimes() const;
    std::string GetLogSwitch() const;
    std::string GetMot() const;
    std::string GetCheckHours() const;  // <setting CHECK_HOURS>
    std::string GetUrlDetail() const;
    // <http CA_FILE>: a bundle of authorities trusted besides the system's.
    std::string GetCaFile() const;
    // <reportUrl>: where the outcome of each update attempt is posted.
    std::string GetReportUrl() const;

    // Append the element's text to `output`; false when the element is missing.
    // branch, device and softversion are read from both files.
    bool GetBranch(std::string& output) const;
    bool GetDevice(std::string& output) const;
    bool GetSoftVersion(std::string& output) const;
    bool GetUpdateTime(std::string& output) const;
    bool GetOsVersion(std::string& output) const;
    bool GetMacAdd(std::string& output) const;
    bool GetSysLan(std::string& output) const;
    bool GetCkSet(std::string& output) const;
    bool GetNewVer(std::string& output) const;
    bool GetDifferSetter(std::string& output) const;
    bool GetDifferSetterExe(std::string& output) const;
    bool GetAutoSet(std::string& output) const;
    bool GetMd5(std::string& output) const;
    // config/config.xml: the texts of the vendor's public keys (base64), one per publicKey
    // element in document order; with any, only offers the vendor signed are installed.
    std::vector<std::string> GetPublicKeys() const;

    // Replace the key's content, or append the key to `rootconfig` when it is missing; false
    // when there is no `rootconfig`. Nothing is written until Save.
    bool SetUpdateTime(const std::string& value);
    bool SetSoftVersion(const std::string& value);
    bool SetOsVersion(const std::string& value);
    bool SetMacAdd(const std::string& value);
    bool SetSysLan(const std::string& value);
    bool SetCkSet(const std::string& value);
    bool SetNewVer(const std::string& value);
    bool SetBranch(const std::string& value);
    bool SetDevice(const std::string& value);
    bool SetDifferSetter(const std::string& value);
    bool SetDifferSetterExe(const std::string& value);
    bool SetAutoSet(const std::string& value);
    // The digest of the package whose download was started last.
    bool SetMd5(const std::string& value);

private:
    std::string ElementValue(const char* key) const;
    std::string AttributeValue(const char* element, const char* attribute) const;
    bool AppendValue(const char* key, std::string& output) const;
    bool SetValue(const char* key, const std::string& value);

    XmlDoc document_;
};

}  // namespace vesker

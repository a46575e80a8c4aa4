#include "check_request.h"

#include <tinyxml2.h>

#include "config/xml_doc.h"

namespace vesker {

std::optional<std::string> ReadClientVersion(const std::string& body) {
    XmlDoc document;
    if (!document.LoadText(body)) return std::nullopt;
    const tinyxml2::XMLElement* root = document.Document()->RootElement();
    if (root == nullptr || std::string(root->Name()) != "clientinfo") return std::nullopt;
    std::string version;
    document.GetElementText("softwareversion", version);
    return version;
}

}  // namespace vesker

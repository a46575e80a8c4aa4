/*
 * Parses a check request's clientinfo XML into the client's version, id and channel.
 * ReadClientVersion keeps only the version. Only unparsable XML or a root with another name gives
 * nullopt.
 */
#include "check_request.h"

#include <tinyxml2.h>

#include "config/xml_doc.h"

namespace vesker {

std::optional<ClientFacts> ReadClientFacts(const std::string& body) {
    XmlDoc document;
    if (!document.LoadText(body)) return std::nullopt;
    const tinyxml2::XMLElement* root = document.Document()->RootElement();
    if (root == nullptr || std::string(root->Name()) != "clientinfo") return std::nullopt;
    ClientFacts facts;
    // Results are not checked, so a missing element leaves its field empty and does not refuse the
    // body.
    document.GetElementText("softwareversion", facts.version);
    document.GetElementText("unsignedid", facts.clientId);
    document.GetElementText("extendParam", facts.channel);
    return facts;
}

std::optional<std::string> ReadClientVersion(const std::string& body) {
    std::optional<ClientFacts> facts = ReadClientFacts(body);
    if (!facts) return std::nullopt;
    return facts->version;
}

}  // namespace vesker

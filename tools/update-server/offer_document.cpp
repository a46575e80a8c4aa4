/*
 * Turns a release offer, or the lack of one, into the XML text of an updateresponse answer to an
 * updater's check. BuildOfferDocument writes an UpdateFile element from the offer's fields, then
 * an OfferStatement element when a statement is present, then a Description element.
 * BuildUpToDateDocument writes only an ErrMsg element. Both return an empty string when the
 * document's root cannot be created.
 */
#include "offer_document.h"

#include <tinyxml2.h>

#include "config/xml_doc.h"

namespace vesker {

namespace {

constexpr const char* kDeclaration = "xml version=\"1.0\" encoding=\"UTF-8\"";
constexpr const char* kRootName = "updateresponse";

}  // namespace

std::string BuildOfferDocument(const ReleaseOffer& offer) {
    XmlDoc document;
    tinyxml2::XMLElement* root = document.CreateDocument(kDeclaration, kRootName);
    // An empty string is the only sign that the document could not be started; no partial text is
    // returned.
    if (root == nullptr) return {};
    tinyxml2::XMLElement* file = document.Document()->NewElement("UpdateFile");
    file->SetAttribute("Version", offer.version.c_str());
    file->SetAttribute("Size", offer.size.c_str());
    file->SetAttribute("Filename", offer.fileName.c_str());
    file->SetAttribute("URL", offer.folderUrl.c_str());
    file->SetAttribute("MD5", offer.md5.c_str());
    // Optional attributes such as Signature and kitty are written only when present, so an updater
    // sees them missing rather than empty.
    if (offer.signature) file->SetAttribute("Signature", offer.signature->c_str());
    file->SetAttribute("OperatingSystem", offer.operatingSystem.c_str());
    if (!offer.kitty.empty()) file->SetAttribute("kitty", offer.kitty.c_str());
    root->InsertEndChild(file);
    // The statement goes after UpdateFile and before Description, so the element order is the same
    // in every offer.
    if (offer.statement) {
        tinyxml2::XMLElement* statement = document.Document()->NewElement("OfferStatement");
        statement->SetAttribute("Text", offer.statement->text.c_str());
        statement->SetAttribute("Signature", offer.statement->signature.c_str());
        root->InsertEndChild(statement);
    }
    AppendTextElement(document, root, "Description", offer.description);
    return document.ToText();
}

std::string BuildUpToDateDocument() {
    XmlDoc document;
    tinyxml2::XMLElement* root = document.CreateDocument(kDeclaration, kRootName);
    if (root == nullptr) return {};
    AppendTextElement(document, root, "ErrMsg", "no Version");
    return document.ToText();
}

}  // namespace vesker

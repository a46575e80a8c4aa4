#include "config/xml_doc.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/atomic_file.h"

namespace vesker {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

std::unique_ptr<XMLDocument> NewDocument() {
    return std::unique_ptr<XMLDocument>(new (std::nothrow) XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE));
}

// The next element after `node` in pre-order that lies inside the subtree of `start`.
XMLElement* NextInSubtree(XMLElement* node, const XMLElement* start) {
    if (XMLElement* child = node->FirstChildElement()) return child;
    while (node != start) {
        if (XMLElement* sibling = node->NextSiblingElement()) return sibling;
        node = node->Parent()->ToElement();
    }
    return nullptr;
}

// tinyxml2 stops without an error at a closing tag that closes nothing at the document's
// level, and keeps text standing there, so "<a/>x</y>junk" would load as <a/> and be saved as
// "<a/>x", which no longer loads. An element put after the text tells whether the parse got
// to its end; it is taken out again before anyone sees the document.
constexpr const char* kEndMarkName = "vesker-end-of-text";
constexpr const char* kEndMark = "<vesker-end-of-text/>";

bool IsEndMark(const tinyxml2::XMLNode* node) {
    const XMLElement* element = node != nullptr ? node->ToElement() : nullptr;
    return element != nullptr && std::strcmp(element->Name(), kEndMarkName) == 0 && element->NoChildren() &&
           element->FirstAttribute() == nullptr;
}

// One root element, and beside it nothing but the declaration, comments and the like.
bool HasOneRootAndNoText(const XMLDocument& document) {
    int elements = 0;
    for (const tinyxml2::XMLNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (node->ToText() != nullptr) return false;
        if (node->ToElement() != nullptr) ++elements;
    }
    return elements == 1;
}

// Parses `text` into `document` only when all of it is read and it is one document.
bool ParseWhole(XMLDocument& document, std::string text) {
    text += kEndMark;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    tinyxml2::XMLNode* last = document.LastChild();
    if (!IsEndMark(last)) return false;
    document.DeleteNode(last);
    return HasOneRootAndNoText(document);
}

// tinyxml2 prints text as it holds it, but reads a carriage return back as a line feed and
// drops a text of white space alone, so a value that came from a character reference ("&#13;",
// "&#32;", "&#12;") would not read back as it was. This printer writes those characters as references
// again. (After a parse, a carriage return can stand only in text and attribute values, which
// took it from a reference; a CDATA section keeps its own.)
class ReadableBackPrinter : public tinyxml2::XMLPrinter {
public:
    ReadableBackPrinter() : XMLPrinter(nullptr, false) {}

    bool Visit(const tinyxml2::XMLText& text) override {
        inCData_ = text.CData();
        inBlankText_ = !inCData_ && IsBlank(text.Value());
        const bool goOn = XMLPrinter::Visit(text);
        inCData_ = inBlankText_ = false;
        return goOn;
    }

protected:
    void Write(const char* data, std::size_t size) override {
        std::size_t plain = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (!NeedsReference(data[i])) continue;
            XMLPrinter::Write(data + plain, i - plain);
            const std::string reference = "&#" + std::to_string(static_cast<unsigned char>(data[i])) + ";";
            XMLPrinter::Write(reference.data(), reference.size());
            plain = i + 1;
        }
        XMLPrinter::Write(data + plain, size - plain);
    }

private:
    // White space as tinyxml2 skips it: the C locale's.
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    static bool IsBlank(const char* text) {
        if (*text == '\0') return false;
        for (; *text != '\0'; ++text)
            if (!IsSpace(*text)) return false;
        return true;
    }

    bool NeedsReference(char c) const { return !inCData_ && (c == '\r' || (inBlankText_ && IsSpace(c))); }

    bool inCData_ = false;
    bool inBlankText_ = false;
};

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return std::nullopt;
    std::string content;
    char block[16384];
    std::size_t read = 0;
    while ((read = std::fread(block, 1, sizeof block, file.get())) > 0) content.append(block, read);
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

}  // namespace

XmlDoc::XmlDoc() = default;
XmlDoc::~XmlDoc() = default;

bool XmlDoc::ResetDocument() {
    document_ = NewDocument();
    return document_ != nullptr;
}

bool XmlDoc::LoadFile(const std::string& path) {
    if (path.empty()) return false;
    if (!ResetDocument()) return false;
    platform::RemoveLeftoverTemporaries(path);
    std::optional<std::string> text = ReadWholeFile(path);
    if (text && ParseWhole(*document_, std::move(*text))) return true;
    document_->Clear();
    return false;
}

bool XmlDoc::LoadText(const std::string& text) {
    if (!ResetDocument()) return false;
    if (document_->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS) return true;
    document_->Clear();
    return false;
}

bool XmlDoc::SaveFile(const std::string& path) const {
    if (path.empty() || !document_ || !document_->RootElement()) return false;
    std::string text = ToText();
    // What LoadFile would not take back is never written.
    XMLDocument check(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ParseWhole(check, text)) return false;
    return platform::ReplaceFileAtomically(path, text);
}

XMLElement* XmlDoc::CreateDocument(const std::string& declaration, const std::string& rootName) {
    if (!ResetDocument()) return nullptr;
    if (!declaration.empty()) document_->InsertEndChild(document_->NewDeclaration(declaration.c_str()));
    return document_->InsertEndChild(document_->NewElement(rootName.c_str()))->ToElement();
}

std::string XmlDoc::ToText() const {
    if (!document_) return {};
    ReadableBackPrinter printer;
    document_->Print(&printer);
    // The printer counts its terminating zero.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

XMLElement* XmlDoc::FindElement(const std::string& name, XMLElement* start) {
    for (XMLElement* node = start; node != nullptr; node = NextInSubtree(node, start)) {
        if (name == node->Name()) return node;
    }
    return nullptr;
}

XMLElement* XmlDoc::FindElement(const std::string& name) const {
    return document_ ? FindElement(name, document_->RootElement()) : nullptr;
}

bool XmlDoc::GetElementText(const std::string& name, std::string& output) const {
    const XMLElement* element = FindElement(name);
    if (!element) return false;
    if (const char* text = element->GetText()) output += text;
    return true;
}

bool XmlDoc::GetAttribute(const std::string& elementName, const std::string& attributeName,
                          std::string& output) const {
    const XMLElement* element = FindElement(elementName);
    if (!element) return false;
    if (const char* value = element->Attribute(attributeName.c_str())) output += value;
    return true;
}

bool XmlDoc::SetElementText(const std::string& parentName, const std::string& name, const std::string& value) {
    if (XMLElement* element = FindElement(name)) {
        element->DeleteChildren();
        element->InsertEndChild(document_->NewText(value.c_str()));
        return true;
    }
    return AppendTextElement(*this, FindElement(parentName), name, value) != nullptr;
}

XMLElement* AppendTextElement(XmlDoc& document, XMLElement* parent, const std::string& name,
                              const std::string& value) {
    XMLDocument* doc = document.Document();
    if (!doc || !parent || parent->GetDocument() != doc) return nullptr;
    XMLElement* element = doc->NewElement(name.c_str());
    element->InsertEndChild(doc->NewText(value.c_str()));
    return parent->InsertEndChild(element)->ToElement();
}

}  // namespace vesker

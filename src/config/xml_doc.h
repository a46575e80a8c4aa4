#pragma once

#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace vesker {

// The one way into XML: owns at most one document, created with entity processing on and
// whitespace in text preserved. Names and values are 8-bit text in the document's encoding.
// Output texts are appended to, never cleared.
class XmlDoc {
public:
    XmlDoc();
    ~XmlDoc();
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    // An empty path returns false and keeps the current document. Otherwise the document is
    // replaced by the parsed file; after a failure it is empty and every lookup finds nothing.
    // A file loads only when it parses whole: one root element, nothing after it but comments
    // and the like (no text, no stray closing tag), every byte read. Temporary files that an
    // interrupted SaveFile of a process no longer running left beside the file are removed first.
    bool LoadFile(const std::string& path);
    // As LoadFile, from text (a server's answer), as leniently as tinyxml2 parses: parsing may
    // end early at a stray closing tag after the root element.
    bool LoadText(const std::string& text);

    // Writes the document in indented form. The file is replaced whole or not at all: a
    // failure leaves any old file untouched. A document without a root element, or one whose
    // text LoadFile would not load again, is refused, so a save never leaves a file that
    // cannot be read back.
    bool SaveFile(const std::string& path) const;

    // Replaces the document by one holding a declaration node with the given value (none when
    // empty) and an empty root element; returns the root.
    tinyxml2::XMLElement* CreateDocument(const std::string& declaration, const std::string& rootName);

    // The document printed in indented form; empty when there is none. Text and attribute
    // values read back as they are held: a carriage return, and a text of white space alone,
    // are written as character references.
    std::string ToText() const;

    // First element of exactly that name, depth-first in document order, starting with
    // `start` itself and never leaving its subtree.
    static tinyxml2::XMLElement* FindElement(const std::string& name, tinyxml2::XMLElement* start);
    // As above, starting at the root element.
    tinyxml2::XMLElement* FindElement(const std::string& name) const;

    // When the element exists, appends its text (nothing when it has none) and returns true.
    bool GetElementText(const std::string& name, std::string& output) const;
    // When the element exists, appends the attribute's value (nothing when the attribute is
    // missing) and returns true; false only when the element is missing.
    bool GetAttribute(const std::string& elementName, const std::string& attributeName,
                      std::string& output) const;
    // An existing element `name` gets all its children replaced by one text; otherwise a new
    // element with the text is appended to the element `parentName`. False when neither exists.
    bool SetElementText(const std::string& parentName, const std::string& name, const std::string& value);

    // The underlying document for uses this class does not cover; null when there is none.
    tinyxml2::XMLDocument* Document() const { return document_.get(); }

private:
    bool ResetDocument();

    std::unique_ptr<tinyxml2::XMLDocument> document_;
};

// Appends to `parent` (an element of `document`) a new element `name` holding a text node
// with the value, also when the value is empty, and returns it; null when it cannot.
tinyxml2::XMLElement* AppendTextElement(XmlDoc& document, tinyxml2::XMLElement* parent,
                                        const std::string& name, const std::string& value);

}  // namespace vesker

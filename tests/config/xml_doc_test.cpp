/*
 * Exercises the XmlDoc wrapper over tinyxml2 through its public calls: loading from text and from
 * files, depth-first lookup of elements by name, reading text and attributes, editing, building
 * new documents and saving. Each test makes its own XmlDoc, and tests that touch the disk work
 * inside their own ScratchFolder, so no state passes from one test to the next. GetElementText and
 * GetAttribute append to the caller's string and report only whether the element exists. Round
 * trips (save, load the saved file, compare) check that a value survives the file format. Saves
 * are checked to leave the old file alone on failure and to leave no other files behind.
 */
#include "config/xml_doc.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::ScratchFolder;
using test::WriteTextFile;

// Collects the bare names of the entries directly inside `folder`, without recursing, so a test
// can compare the folder's whole content with an expected set; the set makes that comparison
// independent of directory order.
std::set<std::string> EntriesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Returns the first matching element's text, or an empty string when there is none, because the
// found flag is dropped and the output starts empty; tests that must tell a missing element from
// an empty one call GetElementText themselves.
std::string TextOf(const XmlDoc& doc, const std::string& name) {
    std::string text;
    doc.GetElementText(name, text);
    return text;
}

TEST(XmlDocLookup, FindsFirstMatchDepthFirstInDocumentOrder) {
    XmlDoc doc;
    ASSERT_TRUE(doc.LoadText(
        "<root>"
        "<setting><url>nested</url></setting><url>later</url>"
        "<a><x>deep</x></a><x>shallow</x>"
        "<UpdateFile Version=\"2.0\"/><group><UpdateFile Version=\"3.0\"/></group>"
        "</root>"));

    // The <url> inside <setting> comes first in document order, so it wins over the later <url>
    // that sits directly under the root.
    EXPECT_EQ(TextOf(doc, "url"), "nested");
    // Pre-order: the whole of <a> is searched before its next sibling.
    EXPECT_EQ(TextOf(doc, "x"), "deep");
    // GetAttribute finds its element by the same search, so the nested <UpdateFile> with 3.0 is
    // never reached.
    std::string version;
    EXPECT_TRUE(doc.GetAttribute("UpdateFile", "Version", version));
    EXPECT_EQ(version, "2.0");
    // The root element itself is a candidate of the search.
    EXPECT_NE(doc.FindElement("root"), nullptr);
    EXPECT_EQ(doc.FindElement("URL"), nullptr) << "names are case-sensitive";
}

TEST(XmlDocLookup, SearchFromStartStaysInsideItsSubtree) {
    XmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><a><b/></a><c/><a2><c/></a2></r>"));
    auto* first = doc.FindElement("a");
    ASSERT_NE(first, nullptr);
    // A search from a start element includes the start itself when its name matches.
    EXPECT_EQ(XmlDoc::FindElement("a", first), first);
    EXPECT_NE(XmlDoc::FindElement("b", first), nullptr);
    // <c> is a sibling of <a>, outside the subtree being searched, so nothing is found.
    EXPECT_EQ(XmlDoc::FindElement("c", first), nullptr);
    auto* innerC = XmlDoc::FindElement("c", doc.FindElement("a2"));
    ASSERT_NE(innerC, nullptr);
    EXPECT_NE(innerC, doc.FindElement("c")) << "the search from <a2> found the <c> before it";
    // A null start gives null instead of falling back to a search of the whole document.
    EXPECT_EQ(XmlDoc::FindElement("x", nullptr), nullptr);
}

TEST(XmlDocLookup, TextAndAttributeAppendAndReportMissingElementOnly) {
    XmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><empty/><http LOG=\"1\">t</http></r>"));
    // `appended` is what must follow the "keep:" prefix, because both readers append to the output
    // and never clear it.
    struct Case {
        const char* element;
        const char* attribute;  // null: read the element's text
        bool found;
        const char* appended;
    };
    // A present element with a missing attribute (MOT) still reports found and appends nothing, so
    // the flag tells only whether the element exists.
    const Case cases[] = {
        {"http", nullptr, true, "t"},
        {"empty", nullptr, true, ""},
        {"missing", nullptr, false, ""},
        {"http", "LOG", true, "1"},
        {"http", "MOT", true, ""},
        {"missing", "LOG", false, ""},
    };
    for (const Case& c : cases) {
        // The prefix shows that the output is not cleared, also on a miss.
        std::string out = "keep:";
        const bool found = c.attribute ? doc.GetAttribute(c.element, c.attribute, out)
                                       : doc.GetElementText(c.element, out);
        EXPECT_EQ(found, c.found) << c.element << " " << (c.attribute ? c.attribute : "");
        EXPECT_EQ(out, std::string("keep:") + c.appended) << c.element;
    }
}

TEST(XmlDocLoad, FailedLoadLeavesEmptyDocumentAndEmptyPathKeepsCurrent) {
    ScratchFolder scratch;
    // The root is never closed, so this file fails to parse.
    WriteTextFile(scratch / "broken.xml", "<r><a>1</a>");
    // A folder with an .xml name exists but cannot be read as a file, a third way for LoadFile to
    // fail.
    fs::create_directory(scratch / "folder.xml");

    XmlDoc doc;
    EXPECT_EQ(doc.FindElement("a"), nullptr) << "a fresh wrapper holds no document";
    // Each failing path is tried right after a good load, to show that a failed LoadFile drops the
    // earlier document instead of keeping it.
    for (const std::string& path : {scratch / "broken.xml", scratch / "missing.xml", scratch / "folder.xml"}) {
        ASSERT_TRUE(doc.LoadText("<r><a>1</a></r>"));
        EXPECT_FALSE(doc.LoadFile(path)) << path;
        EXPECT_EQ(doc.FindElement("a"), nullptr) << path;
        // With no document left, editing fails as well, since the parent <r> is gone.
        EXPECT_FALSE(doc.SetElementText("r", "a", "2")) << path;
    }

    ASSERT_TRUE(doc.LoadText("<r><a>1</a></r>"));
    // An empty path fails without touching the loaded document, unlike the failing files above.
    EXPECT_FALSE(doc.LoadFile(""));
    EXPECT_EQ(TextOf(doc, "a"), "1");
    // Empty text, by contrast, is a failed parse and does clear the document.
    EXPECT_FALSE(doc.LoadText(""));
    EXPECT_EQ(doc.FindElement("a"), nullptr);
}

// A file loads only when all of it was read as one document; what tinyxml2 would otherwise
// take in part ends in a failed load, like any broken file.
TEST(XmlDocLoad, AFileLoadsOnlyWhenItParsesWhole) {
    struct Case {
        const char* name;
        std::string content;
        bool loads;
    };
    // The zero-byte case gives the length 18 (13 for "<rootconfig/>", 1 for the zero, 4 for
    // "<b/>") so the string keeps the zero and what follows; a plain literal would stop at the
    // zero. The last case puts an element with the parser's end-mark name after the root, and it
    // must fail like any other trailing content.
    const std::vector<Case> cases = {
        {"text and a stray closing tag after the root", "<rootconfig><a>1</a></rootconfig>x</y>", false},
        {"a stray closing tag, then anything", "<rootconfig><a>1</a></rootconfig></y><b>never read</b>", false},
        {"a second root", "<rootconfig/><other/>", false},
        {"text after the root", "<rootconfig/>x", false},
        {"text before the root", "x<rootconfig/>", false},
        {"a zero byte, then more", std::string("<rootconfig/>\0<b/>", 18), false},
        {"no root", "<!-- only -->", false},
        {"declaration, comments, line ends, byte order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<rootconfig><a>1</a></rootconfig>\n<!-- d -->\n", true},
        {"a document type", "<!DOCTYPE rootconfig><rootconfig><a>1</a></rootconfig>", true},
        {"the parser's own end mark after the root", "<rootconfig/><vesker-end-of-text/>", false},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(scratch / "local.xml", c.content);
        XmlDoc doc;
        EXPECT_EQ(doc.LoadFile(scratch / "local.xml"), c.loads);
        // A failed load must leave nothing to find, not even the part that was read before the
        // error.
        if (!c.loads) {
            EXPECT_EQ(doc.FindElement("rootconfig"), nullptr);
            continue;
        }
        EXPECT_EQ(TextOf(doc, "a"), "1");
        EXPECT_EQ(doc.FindElement("vesker-end-of-text"), nullptr);
        // Whatever is written from the loaded document, with its declaration, comments or byte
        // order mark, must itself load again.
        ASSERT_TRUE(doc.SaveFile(scratch / "again.xml"));
        XmlDoc again;
        EXPECT_TRUE(again.LoadFile(scratch / "again.xml")) << ReadTextFile(scratch / "again.xml");
    }
}

// Temporary files of saves whose process is gone are removed when the file is loaded next;
// those of running processes, and other files, stay.
TEST(XmlDocLoad, RemovesTheTemporaryFilesOfInterruptedSaves) {
    ScratchFolder scratch;
    const std::string target = scratch / "local.xml";
    WriteTextFile(target, "<rootconfig/>");
    // The child exits at once and is reaped before the test goes on, so its id names a process
    // that has ended.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // The parent of the test process is alive for the whole test, so its id marks a temporary file
    // that must stay.
    const std::string live = std::to_string(getppid());
    // Both leftover names have the form local.xml.<number>.<number>.tmp and hold half-written XML;
    // the load is expected to remove both.
    const std::vector<std::string> leftovers = {"local.xml." + std::to_string(gone) + ".0.tmp",
                                                "local.xml.4194304.17.tmp"};
    // The kept names cover the file of a live process, a field that is not a number, a missing
    // field, another target's name, a name without .tmp and an unrelated suffix, none of which may
    // be removed.
    const std::set<std::string> kept = {"local.xml",        "local.xml." + live + ".3.tmp", "local.xml.abc.0.tmp",
                                        "local.xml.1.tmp",  "other.xml.4194304.0.tmp",     "local.xml.4194304.0",
                                        "local.xml.bad"};
    for (const std::string& name : leftovers) WriteTextFile(scratch / name, "<rootconfig><half");
    for (const std::string& name : kept)
        if (name != "local.xml") WriteTextFile(scratch / name, "x");

    XmlDoc doc;
    EXPECT_TRUE(doc.LoadFile(target));
    // Comparing the whole listing with the kept set shows both that the leftovers went and that
    // nothing else did.
    EXPECT_EQ(EntriesOf(scratch.Path()), kept);
}

TEST(XmlDocEdit, SetElementTextReplacesAppendsOrRefuses) {
    XmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><k>old<sub>x</sub><!--c--></k><p><q/></p></r>"));

    // Setting an existing child replaces all of its content, the nested <sub> and the comment
    // included, with the one text.
    EXPECT_TRUE(doc.SetElementText("r", "k", "new"));
    // A missing child is appended as the parent's last child, after <q/>.
    EXPECT_TRUE(doc.SetElementText("p", "added", "v"));
    // A missing parent makes the call fail without adding anything.
    EXPECT_FALSE(doc.SetElementText("nowhere", "other", "v"));

    // ToText prints with four-space indents and ends with a line end.
    EXPECT_EQ(doc.ToText(), "<r>\n    <k>new</k>\n    <p>\n        <q/>\n        <added>v</added>\n    </p>\n</r>\n");
}

TEST(XmlDocEdit, BuildsDocumentWithDeclarationAndTextChildren) {
    XmlDoc doc;
    // The first argument becomes the body of the declaration, which ToText prints between <? and
    // ?>.
    auto* root = doc.CreateDocument("xml version=\"1.0\" encoding=\"UTF-8\"", "clientinfo");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(AppendTextElement(doc, root, "device", "K40R"), nullptr);
    // Empty text still prints as an open and close tag pair, not as a self-closed element.
    EXPECT_NE(AppendTextElement(doc, root, "auth", ""), nullptr);

    EXPECT_EQ(doc.ToText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clientinfo>\n    <device>K40R</device>\n"
              "    <auth></auth>\n</clientinfo>\n");

    XmlDoc other;
    ASSERT_NE(other.CreateDocument("", "x"), nullptr);
    // A parent that belongs to another document is refused, so elements never cross between
    // documents.
    EXPECT_EQ(AppendTextElement(other, root, "device", "v"), nullptr) << "parent of another document";
    EXPECT_EQ(AppendTextElement(doc, nullptr, "device", "v"), nullptr);
}

TEST(XmlDocEntities, EscapedTextRoundTripsAndWhitespaceIsKept) {
    ScratchFolder scratch;
    XmlDoc doc;
    // Named and numeric character references are decoded on load, and white space inside the text
    // is kept as it is.
    ASSERT_TRUE(doc.LoadText("<r><u>a &amp; b &lt;c&gt; &#x41;</u><s>  two  spaces </s></r>"));
    EXPECT_EQ(TextOf(doc, "u"), "a & b <c> A");
    EXPECT_EQ(TextOf(doc, "s"), "  two  spaces ");

    ASSERT_TRUE(doc.SetElementText("r", "v", "x&y<z>"));
    ASSERT_TRUE(doc.SaveFile(scratch / "out.xml"));
    const std::string saved = ReadTextFile(scratch / "out.xml");
    // Special characters set through SetElementText are written escaped, which is what lets the
    // reload below give back "x&y<z>".
    EXPECT_NE(saved.find("<v>x&amp;y&lt;z&gt;</v>"), std::string::npos) << saved;

    XmlDoc again;
    ASSERT_TRUE(again.LoadFile(scratch / "out.xml"));
    EXPECT_EQ(TextOf(again, "u"), "a & b <c> A");
    EXPECT_EQ(TextOf(again, "s"), "  two  spaces ");
    EXPECT_EQ(TextOf(again, "v"), "x&y<z>");
}

// Values that tinyxml2 prints as they are but reads back otherwise: a carriage return (read
// as a line feed) and a text of white space alone (dropped).
TEST(XmlDocEntities, ValuesFromReferencesSaveToAFileThatReadsThemBack) {
    // Each case loads a file whose value is given by references, checks the value, saves, loads
    // the saved file and checks again; the second check fails whenever the saved form reads back
    // differently.
    const struct {
        const char* name;
        const char* file;
        const char* element;
        const char* attribute;  // null: the element's text
        const char* value;
    } cases[] = {
        {"carriage return in text", "<r><md5>ab&#13;</md5></r>", "md5", nullptr, "ab\r"},
        {"carriage return line feed", "<r><v>a&#13;&#10;b</v></r>", "v", nullptr, "a\r\nb"},
        {"one space", "<r><newver>&#32;</newver></r>", "newver", nullptr, " "},
        {"tab and line end only", "<r><v>&#9;&#10;</v><w/></r>", "v", nullptr, "\t\n"},
        {"form feed and vertical tab", "<r><v>&#12;&#11;</v></r>", "v", nullptr, "\f\v"},
        {"carriage return in an attribute", "<r><setting MOT=\"1&#13;\"/></r>", "setting", "MOT", "1\r"},
        {"CDATA keeps its text", "<r><v><![CDATA[ ]]></v></r>", "v", nullptr, " "},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps the files of one case away from the next.
        ScratchFolder scratch;
        WriteTextFile(scratch / "in.xml", c.file);
        // valueOf reads the attribute when the case names one, else the element's text, into a
        // fresh string.
        auto valueOf = [&c](const XmlDoc& doc) {
            std::string value;
            if (c.attribute != nullptr) doc.GetAttribute(c.element, c.attribute, value);
            else doc.GetElementText(c.element, value);
            return value;
        };
        XmlDoc doc;
        ASSERT_TRUE(doc.LoadFile(scratch / "in.xml")) << c.name;
        ASSERT_EQ(valueOf(doc), c.value) << c.name;
        ASSERT_TRUE(doc.SaveFile(scratch / "out.xml")) << c.name;
        XmlDoc again;
        ASSERT_TRUE(again.LoadFile(scratch / "out.xml")) << c.name;
        EXPECT_EQ(valueOf(again), c.value) << c.name << ": " << ReadTextFile(scratch / "out.xml");
    }
}

TEST(XmlDocEntities, SetValuesWithCarriageReturnsOrOnlyBlanksReadBack) {
    ScratchFolder scratch;
    XmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<rootconfig/>"));
    // Values with a carriage return, white space alone, or padding, set directly instead of loaded
    // from references, must also come back the same after a save and a load.
    const std::string values[] = {"3.2\r", " ", "\r\n", "  a  "};
    for (std::size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(doc.SetElementText("rootconfig", "v" + std::to_string(i), values[i]));
    ASSERT_TRUE(doc.SaveFile(scratch / "out.xml"));
    XmlDoc again;
    ASSERT_TRUE(again.LoadFile(scratch / "out.xml"));
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(TextOf(again, "v" + std::to_string(i)), values[i]) << i;
}

TEST(XmlDocSave, ReplacesFileWholeAndKeepsItsMode) {
    ScratchFolder scratch;
    const std::string target = scratch / "local.xml";
    WriteTextFile(target, "<rootconfig><a>old</a></rootconfig>");
    // The mode is changed to 0640 before the save, so the check below can tell a kept mode from
    // the default mode of a new file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    XmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<rootconfig><a>new</a></rootconfig>"));
    ASSERT_TRUE(doc.SaveFile(target));

    // The content is replaced whole and in the ToText layout, not merged with the old <a>.
    EXPECT_EQ(ReadTextFile(target), "<rootconfig>\n    <a>new</a>\n</rootconfig>\n");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    // Only the target is left, so the save leaves no temporary file behind.
    EXPECT_EQ(EntriesOf(scratch.Path()), std::set<std::string>{"local.xml"});
}

TEST(XmlDocSave, FailureLeavesOldContentAndNoTemporaryFile) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "taken.xml");
    // A file inside the folder makes the target a folder that is not empty, which a save must
    // neither remove nor replace.
    WriteTextFile(scratch / "taken.xml/inside.txt", "keep");
    WriteTextFile(scratch / "good.xml", "<rootconfig><a>old</a></rootconfig>");
    // The listing before any save is the baseline that every failing save below must leave as it
    // is.
    const auto before = EntriesOf(scratch.Path());

    XmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<rootconfig><a>new</a></rootconfig>"));
    EXPECT_FALSE(doc.SaveFile(scratch / "taken.xml")) << "target is a folder";
    EXPECT_FALSE(doc.SaveFile(scratch / "no-such-folder/local.xml"));
    // An empty target path fails as well.
    EXPECT_FALSE(doc.SaveFile(""));

    XmlDoc failed;
    EXPECT_FALSE(failed.LoadText("not xml"));
    EXPECT_FALSE(failed.SaveFile(scratch / "good.xml")) << "an empty document must not wipe a file";
    XmlDoc never;
    // A wrapper that never loaded anything is refused in the same way.
    EXPECT_FALSE(never.SaveFile(scratch / "good.xml"));

    // A document whose text would not load again is not written.
    XmlDoc halfMade;
    ASSERT_TRUE(halfMade.LoadText("<rootconfig><a>new</a></rootconfig>"));
    // Text appended after the root element gives output like the "text after the root" load case,
    // which fails to parse.
    halfMade.Document()->InsertEndChild(halfMade.Document()->NewText("x"));
    EXPECT_FALSE(halfMade.SaveFile(scratch / "good.xml")) << halfMade.ToText();

    EXPECT_EQ(EntriesOf(scratch.Path()), before);
    EXPECT_EQ(ReadTextFile(scratch / "taken.xml/inside.txt"), "keep");
    EXPECT_EQ(ReadTextFile(scratch / "good.xml"), "<rootconfig><a>old</a></rootconfig>");
}

}  // namespace
}  // namespace vesker

/*
 * Checks that the product reader unwraps the "Tarn" root and that the product writer puts it
 * there, with malformed, hostile-sized and deeply nested input as well as ordinary documents.
 * Writer results are judged by parsing the finished text again, with the plain base reader where
 * the wrapper itself must be visible. A writer goes through BeginDocument(), content and
 * EndDocument() before its text is parsed, and a file is closed before it is read. Calls qualified
 * with the base class bypass the overrides and show what state the base is really in.
 */
#include <tarn/TarnXml.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Tarn::TarnXmlReader;
using Tarn::TarnXmlWriter;
using Tarn::XmlReader;
using Tarn::XmlWriter;

// Folds a null element and a failed name lookup into one value that can be compared directly.
// Parentheses are not allowed in XML names, so "(null)" cannot be confused with a real element.
std::wstring NameOf(XmlReader& reader, XmlReader::Element* element) {
    std::wstring name;
    if (element == nullptr || !reader.GetElement(element, name)) return L"(null)";
    return name;
}

// A scratch directory of this test's own, removed at the end.
class TempDir {
public:
    TempDir() {
        // The process id keeps test processes running at the same time apart, and the counter
        // keeps several directories within one process apart.
        path_ = std::filesystem::temp_directory_path() /
                ("tarn_xml_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The overload with an error code reports a failed removal without throwing, which matters
        // because an exception leaving a destructor ends the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so a reader may
    // open the file right after the call. Binary mode keeps the bytes exactly as given.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(TarnXmlReader, GivesTheElementWrappedByTheTarnRoot) {
    // The accepted documents put text, a comment, a processing instruction and CDATA before the
    // child, all of which must be skipped. In the rejected ones the root name differs by case,
    // length or prefix, or "Tarn" sits one level too deep.
    const struct {
        const char* document;
        const wchar_t* expected;
    } cases[] = {
        {"<Tarn><First a=\"1\"/><Second/></Tarn>", L"First"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Tarn>\n  <Config/>\n</Tarn>\n", L"Config"},
        {"<Tarn>text<!-- note --><?pi x?><![CDATA[data]]><Inner><Deeper/></Inner></Tarn>", L"Inner"},
        {"<Tarn><Second/><First/></Tarn>", L"Second"},
        // Another root name, also one differing only in letter case: not a product document.
        {"<tarn><First/></tarn>", L"(null)"},
        {"<TARN><First/></TARN>", L"(null)"},
        {"<Tarnx><First/></Tarnx>", L"(null)"},
        {"<Tar><First/></Tar>", L"(null)"},
        {"<Config><Tarn><First/></Tarn></Config>", L"(null)"},
        {"<p:Tarn xmlns:p=\"urn:x\"><First/></p:Tarn>", L"(null)"},
        // A Tarn root without a child element.
        {"<Tarn/>", L"(null)"},
        {"<Tarn>only text</Tarn>", L"(null)"},
        {"<Tarn><!-- only a comment --></Tarn>", L"(null)"},
    };
    for (const auto& c : cases) {
        TarnXmlReader reader;
        ASSERT_TRUE(reader.Parse(c.document)) << c.document;
        EXPECT_EQ(NameOf(reader, reader.GetRootElement()), c.expected) << c.document;
        // The base reader's own root is still the document's root.
        EXPECT_NE(reader.XmlReader::GetRootElement(), nullptr);
    }
}

TEST(TarnXmlReader, WrappedElementWorksWithTheBaseOperations) {
    TarnXmlReader reader;
    ASSERT_TRUE(reader.Parse("<Tarn><Camera id=\"7\">Lobby<Stream/></Camera><Other/></Tarn>"));
    // Reached through the base class too: the override sits in GetRootElement's slot.
    XmlReader& base = reader;
    // A null name asks for an element of any name, here and in the override itself. The element
    // returned is an ordinary node of the loaded document, so its siblings under "Tarn" stay
    // reachable through NextElement.
    XmlReader::Element* camera = base.GetRootElement();
    ASSERT_NE(camera, nullptr);
    std::wstring value;
    ASSERT_TRUE(reader.GetAttribute(camera, L"id", value));
    EXPECT_EQ(value, L"7");
    ASSERT_TRUE(reader.GetText(camera, value));
    EXPECT_EQ(value, L"Lobby");
    EXPECT_EQ(NameOf(reader, reader.ChildElement(camera, nullptr)), L"Stream");
    EXPECT_EQ(NameOf(reader, reader.NextElement(camera, nullptr)), L"Other");
}

TEST(TarnXmlReader, NoDocumentMeansNoRoot) {
    TarnXmlReader reader;
    EXPECT_EQ(reader.GetRootElement(), nullptr);
    TempDir dir;
    // The directory was created for this test and is empty, so the file is certain to be missing.
    EXPECT_EQ(reader.Open((dir / "missing.xml").wstring()), 0);
    EXPECT_EQ(reader.GetRootElement(), nullptr);
}

TEST(TarnXmlReader, BadInputFailsAndLeavesNothingLoaded) {
    const std::string good = "<Tarn><Config a=\"1\"><Item>x</Item></Config></Tarn>";
    // The entry with an embedded NUL passes its length, 18, explicitly: 10 characters, the NUL and
    // 7 more. Without the length the string would end at the NUL and test mere truncation.
    const std::string bad[] = {
        "",
        "   ",
        "not xml at all",
        good.substr(0, good.size() - 1),  // truncated in the closing tag
        good.substr(0, good.size() / 2),  // truncated inside the content
        "<Tarn><Config></Tarn>",          // mismatched tags
        "<Tarn><Config a=\"1></Config></Tarn>",
        "<Tarn><Config a=\"1\" a=\"2\"/></Tarn>",
        "<Tarn><A/></Tarn><Tarn><B/></Tarn>",  // two roots
        "<Tarn><A>&undefined</A></Tarn>",
        std::string("<Tarn><A/>\0</Tarn>", 18),
        "\xff\xfe<\x00T\x00",
        "<?xml version=\"1.0\"?>",
        "<!-- only a comment -->",
    };
    for (const std::string& text : bad) {
        TarnXmlReader reader;
        // A good document is loaded first so that a failed parse has something to discard. With an
        // empty reader, the null checks below would pass even if failure kept the old document.
        ASSERT_TRUE(reader.Parse(good));
        ASSERT_NE(reader.GetRootElement(), nullptr);
        EXPECT_EQ(reader.Parse(text), 0) << text;
        EXPECT_EQ(reader.GetRootElement(), nullptr) << text;
        EXPECT_EQ(reader.XmlReader::GetRootElement(), nullptr) << text;
    }

    TempDir dir;
    const auto truncated = dir / "truncated.xml";
    // Dropping 3 characters leaves the file ending in "</Ta", inside the closing tag.
    WriteFile(truncated, good.substr(0, good.size() - 3));
    TarnXmlReader reader;
    ASSERT_TRUE(reader.Parse(good));
    EXPECT_EQ(reader.Open(truncated.wstring()), 0);
    EXPECT_EQ(reader.GetRootElement(), nullptr);
}

TEST(TarnXmlReader, EntitiesAreNeverExpandedOrFetched) {
    // Nine levels of ten: expanded, the text would be a thousand million characters long.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE Tarn [\n<!ENTITY e0 \"lol\">\n";
    // Each entity refers ten times to the one before it: e1 stands for 10 copies of e0, e2 for
    // 100, and so on up to e9.
    for (int level = 1; level <= 9; ++level) {
        bomb += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) bomb += "&e" + std::to_string(level - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<Tarn><Data>&e9;</Data></Tarn>";

    TempDir dir;
    const auto secretFile = dir / "secret.txt";
    const std::string secret = "do-not-read-4f1c9a";
    WriteFile(secretFile, secret);
    const std::string url = "file://" + secretFile.string();
    // Three ways to name the file: a general entity used in the content, a parameter entity used
    // inside the DTD, and the external DTD subset itself.
    const std::string external = "<!DOCTYPE Tarn [<!ENTITY ext SYSTEM \"" + url +
                                 "\">]>\n<Tarn><Data a=\"x\">&ext;</Data></Tarn>";
    const std::string parameter = "<!DOCTYPE Tarn [<!ENTITY % ext SYSTEM \"" + url +
                                  "\"> %ext;]>\n<Tarn><Data>text</Data></Tarn>";
    const std::string externalDtd = "<!DOCTYPE Tarn SYSTEM \"" + url + "\">\n<Tarn><Data>&ext;</Data></Tarn>";

    for (const std::string& text : {bomb, external, parameter, externalDtd}) {
        TarnXmlReader reader;
        // Refusing the document and accepting it with the entity left alone are both valid
        // outcomes. A refusal must leave nothing loaded; an acceptance goes on to the content
        // checks.
        if (!reader.Parse(text)) {
            EXPECT_EQ(reader.GetRootElement(), nullptr);
            continue;
        }
        XmlReader::Element* data = reader.GetRootElement();
        ASSERT_NE(data, nullptr) << text;
        std::wstring content;
        ASSERT_TRUE(reader.GetText(data, content));
        // The length limit catches the nested entities but not the file's text, which is far
        // shorter than 100 characters. That is why the content is also searched for it.
        EXPECT_LT(content.size(), 100u) << "an entity was expanded";
        EXPECT_EQ(content.find(L"lollol"), std::wstring::npos);
        EXPECT_EQ(content.find(L"do-not-read"), std::wstring::npos) << "an external entity was read";
    }

    // The same through a file.
    const auto bombFile = dir / "bomb.xml";
    WriteFile(bombFile, bomb);
    TarnXmlReader reader;
    if (reader.Open(bombFile.wstring())) {
        std::wstring content;
        ASSERT_TRUE(reader.GetText(reader.GetRootElement(), content));
        EXPECT_LT(content.size(), 100u);
    }
}

TEST(TarnXmlReader, DeepNestingNeitherCrashesNorHangs) {
    constexpr int kDepth = 100000;
    std::string deep = "<Tarn>";
    for (int i = 0; i < kDepth; ++i) deep += "<a>";
    std::string closed = deep;
    for (int i = 0; i < kDepth; ++i) closed += "</a>";
    closed += "</Tarn>";

    TarnXmlReader reader;
    EXPECT_EQ(reader.Parse(deep), 0);  // never closed
    EXPECT_EQ(reader.GetRootElement(), nullptr);
    // The parser may reject this depth, so the rest runs only if it accepts. Copying the tree, and
    // freeing both trees at the end of the block, must then also cope with 100000 levels, where
    // one stack frame per level could exhaust the stack.
    if (reader.Parse(closed)) {
        XmlReader::Element* e = reader.GetRootElement();
        EXPECT_EQ(NameOf(reader, e), L"a");
        TarnXmlReader copy(reader);
        EXPECT_EQ(NameOf(copy, copy.GetRootElement()), L"a");
    }
}

TEST(TarnXmlReader, CopiesHoldTheirOwnDocument) {
    // Held on the heap so that it can be destroyed before the copies are examined. Reparsing it
    // first and then freeing it shows that the copies share neither its content nor its memory.
    auto original = std::make_unique<TarnXmlReader>();
    ASSERT_TRUE(original->Parse("<Tarn><First/></Tarn>"));
    TarnXmlReader copy(*original);
    TarnXmlReader assigned;
    assigned = *original;
    ASSERT_TRUE(original->Parse("<Tarn><Changed/></Tarn>"));
    EXPECT_EQ(NameOf(*original, original->GetRootElement()), L"Changed");
    original.reset();
    EXPECT_EQ(NameOf(copy, copy.GetRootElement()), L"First");
    EXPECT_EQ(NameOf(assigned, assigned.GetRootElement()), L"First");
    TarnXmlReader& self = assigned;
    // TarnXmlReader::operator= has no check for self-assignment and passes the object straight to
    // the base, so the base must not free the document before copying it.
    assigned = self;
    EXPECT_EQ(NameOf(assigned, assigned.GetRootElement()), L"First");
}

// Writes one element of the user's own with an attribute, text and a child.
void WriteCamera(XmlWriter& writer, const std::wstring& name, const std::wstring& text) {
    // A failed ASSERT returns from this helper only; the calling test carries on. The attribute
    // comes before the text because it belongs in the start tag, which the first content closes.
    ASSERT_TRUE(writer.BeginElement(L"Camera"));
    ASSERT_TRUE(writer.WriteAttribute(L"name", name));
    ASSERT_TRUE(writer.WriteText(text));
    ASSERT_TRUE(writer.BeginElement(L"Stream"));
    // Closes "Stream"; the next call closes "Camera", leaving the writer at the level where it was
    // on entry.
    ASSERT_TRUE(writer.EndElement());
    ASSERT_TRUE(writer.EndElement());
}

TEST(TarnXmlWriter, WrapsTheUsersContentInTheTarnRoot) {
    TarnXmlWriter writer;
    ASSERT_EQ(writer.BeginDocument(), 1);
    WriteCamera(writer, L"Lobby", L"front");
    EXPECT_EQ(writer.EndDocument(), 1);

    const std::string text = writer.GetDocument();
    EXPECT_EQ(text.find("<?xml"), 0u) << text;
    EXPECT_NE(text.find("encoding=\"utf-8\""), std::string::npos) << text;

    // The declaration, then "Tarn" whose only child is the user's element.
    XmlReader plain;
    // TarnXmlReader would step over the root, so the base reader is needed to see "Tarn" itself.
    ASSERT_TRUE(plain.Parse(text));
    XmlReader::Element* root = plain.GetRootElement();
    EXPECT_EQ(NameOf(plain, root), L"Tarn");
    XmlReader::Element* camera = plain.ChildElement(root, nullptr);
    EXPECT_EQ(NameOf(plain, camera), L"Camera");
    EXPECT_EQ(plain.NextElement(camera, nullptr), nullptr);
}

TEST(TarnXmlWriter, RoundTripGivesTheFirstElementWritten) {
    // Holds markup characters, both kinds of quote, letters outside ASCII, one character beyond
    // the 16-bit range, and a tab. A raw tab in an attribute is read back as a space under XML's
    // normalization rules, so the writer has to escape it for the attribute comparison to hold.
    const std::wstring awkward = L"<&>\"' \u00fc\u65e5\u672c \U0001F600 tab\tend";
    TarnXmlWriter writer;
    ASSERT_EQ(writer.BeginDocument(), 1);
    WriteCamera(writer, awkward, awkward);
    ASSERT_TRUE(writer.BeginElement(L"Second"));
    // EndDocument() makes a single EndElement call, which goes to "Second" here; "Tarn" is then
    // left for the base's EndDocument to close.
    ASSERT_EQ(writer.EndDocument(), 1);  // also closes the user's open element

    TarnXmlReader reader;
    ASSERT_TRUE(reader.Parse(writer.GetDocument())) << writer.GetDocument();
    XmlReader::Element* camera = reader.GetRootElement();
    ASSERT_EQ(NameOf(reader, camera), L"Camera");
    std::wstring value;
    ASSERT_TRUE(reader.GetAttribute(camera, L"name", value));
    EXPECT_EQ(value, awkward);
    ASSERT_TRUE(reader.GetText(camera, value));
    EXPECT_EQ(value, awkward);
    EXPECT_EQ(NameOf(reader, reader.ChildElement(camera, nullptr)), L"Stream");
    EXPECT_EQ(NameOf(reader, reader.NextElement(camera, nullptr)), L"Second");
}

TEST(TarnXmlWriter, RoundTripThroughAFile) {
    TempDir dir;
    const auto path = dir / "cameras.xml";
    {
        TarnXmlWriter writer;
        ASSERT_TRUE(writer.Open(path.wstring()));
        ASSERT_EQ(writer.BeginDocument(), 1);
        WriteCamera(writer, L"Gate", L"rear");
        ASSERT_EQ(writer.EndDocument(), 1);
        // The file must be complete before the reader below opens it by the same path.
        writer.Close();
    }
    TarnXmlReader reader;
    ASSERT_TRUE(reader.Open(path.wstring()));
    XmlReader::Element* camera = reader.GetRootElement();
    ASSERT_EQ(NameOf(reader, camera), L"Camera");
    std::wstring value;
    ASSERT_TRUE(reader.GetAttribute(camera, L"name", value));
    EXPECT_EQ(value, L"Gate");
}

TEST(TarnXmlWriter, EndDocumentWithoutBeginCallsNothing) {
    TarnXmlWriter fresh;
    // Both open flags are still 0, so neither base call is made and the document text stays empty.
    EXPECT_EQ(fresh.EndDocument(), 1);
    EXPECT_EQ(fresh.GetDocument(), "");

    // A document the user began with the base writer's own operations is left alone: had EndDocument()
    // finished it, the base's EndDocument would now fail.
    TarnXmlWriter writer;
    // The overload with an encoding is the base's, brought into view by the using declaration. It
    // leaves the product writer's flags at 0, which is why EndDocument() below does nothing.
    ASSERT_TRUE(writer.BeginDocument("utf-8"));
    ASSERT_TRUE(writer.BeginElement(L"Own"));
    const std::string before = writer.GetDocument();
    EXPECT_EQ(writer.EndDocument(), 1);
    EXPECT_EQ(writer.GetDocument(), before);
    EXPECT_TRUE(writer.BeginElement(L"StillOpen"));  // "Own" was not closed either
    // Qualified on purpose: the override would return 1 without finishing anything.
    EXPECT_TRUE(writer.XmlWriter::EndDocument());
}

TEST(TarnXmlWriter, CloseForgetsWhatWasOpen) {
    TarnXmlWriter writer;
    ASSERT_EQ(writer.BeginDocument(), 1);
    XmlWriter& base = writer;
    // If the flags outlived this call, the EndDocument() below would close "Own" and finish a
    // document that the product writer did not begin.
    base.Close();  // the override, through the base's slot

    // A document begun afterwards with the base writer is not touched by EndDocument().
    ASSERT_TRUE(writer.BeginDocument("utf-8"));
    ASSERT_TRUE(writer.BeginElement(L"Own"));
    EXPECT_EQ(writer.EndDocument(), 1);
    // Succeeds only while the document is still open, which shows that EndDocument() left it
    // alone.
    EXPECT_TRUE(writer.BeginElement(L"Child"));
    EXPECT_TRUE(writer.XmlWriter::EndDocument());
    EXPECT_EQ(writer.GetDocument().find("Tarn"), std::string::npos) << writer.GetDocument();

    // And the writer can be used again for a product document.
    writer.Close();
    ASSERT_EQ(writer.BeginDocument(), 1);
    WriteCamera(writer, L"Again", L"");
    EXPECT_EQ(base.EndDocument(), 1);  // the override too
    TarnXmlReader reader;
    ASSERT_TRUE(reader.Parse(writer.GetDocument()));
    EXPECT_EQ(NameOf(reader, reader.GetRootElement()), L"Camera");
}

TEST(TarnXmlWriter, SecondBeginDocumentKeepsTheOpenDocument) {
    TarnXmlWriter writer;
    ASSERT_EQ(writer.BeginDocument(), 1);
    // The open flag makes this return before it reaches the base, so no second declaration or root
    // is written.
    EXPECT_EQ(writer.BeginDocument(), 0);
    WriteCamera(writer, L"Kept", L"");
    EXPECT_EQ(writer.EndDocument(), 1);
    // The first document was finished: nothing is left for the base writer to end.
    EXPECT_FALSE(writer.XmlWriter::EndDocument());
    TarnXmlReader reader;
    ASSERT_TRUE(reader.Parse(writer.GetDocument()));
    EXPECT_EQ(NameOf(reader, reader.GetRootElement()), L"Camera");
}

TEST(TarnXmlWriter, EmptyDocumentReadsBackWithoutAnElement) {
    TarnXmlWriter writer;
    ASSERT_EQ(writer.BeginDocument(), 1);
    ASSERT_EQ(writer.EndDocument(), 1);
    TarnXmlReader reader;
    ASSERT_TRUE(reader.Parse(writer.GetDocument()));
    // Null here means that the root has no child; the next check shows that the document did load.
    EXPECT_EQ(reader.GetRootElement(), nullptr);
    EXPECT_EQ(NameOf(reader, reader.XmlReader::GetRootElement()), L"Tarn");
}

TEST(TarnXmlWriter, CopyCarriesTheOpenState) {
    TarnXmlWriter writer;
    ASSERT_EQ(writer.BeginDocument(), 1);
    // The element is finished before copying, so all three writers start from the same text with
    // just the "Tarn" root open.
    ASSERT_TRUE(writer.BeginElement(L"Camera"));
    ASSERT_TRUE(writer.EndElement());

    TarnXmlWriter copy(writer);
    TarnXmlWriter assigned;
    assigned = writer;
    // Each writer adds its own "Second" and finishes separately. If they shared a document, the
    // first EndDocument() would make the next writer's BeginElement fail.
    for (TarnXmlWriter* w : {&copy, &assigned, &writer}) {
        ASSERT_TRUE(w->BeginElement(L"Second"));
        ASSERT_TRUE(w->EndElement());
        EXPECT_EQ(w->EndDocument(), 1);
        EXPECT_FALSE(w->XmlWriter::EndDocument());  // EndDocument() finished the document
        TarnXmlReader reader;
        ASSERT_TRUE(reader.Parse(w->GetDocument())) << w->GetDocument();
        XmlReader::Element* first = reader.GetRootElement();
        EXPECT_EQ(NameOf(reader, first), L"Camera");
        EXPECT_EQ(NameOf(reader, reader.NextElement(first, nullptr)), L"Second");
    }
    EXPECT_EQ(copy.GetDocument(), writer.GetDocument());
}

}  // namespace

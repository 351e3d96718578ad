/*
 * Exercises the XML reader and writer with GoogleTest, one behaviour per test. Reader tests parse
 * a literal document, take its root element and walk from there by child and next-element calls,
 * copying names, attributes and text into wide strings. Writer tests go through the document,
 * element, attribute and text calls in order and then feed the output back to a reader, so that
 * escaping is judged by what comes out again. Refused calls are checked through their return
 * values.
 */
#include <tarn/Text.h>
#include <tarn/Xml.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(XmlReaderTest, NavigatesElementsAttributesAndText) {
    Tarn::XmlReader r;
    ASSERT_TRUE(r.Parse("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root a=\"1 &amp; 2\"><x>t<!-- c -->u</x>"
                        "<y/><x k=\"\xc3\xa9\"/></root>"));
    auto* root = r.GetRootElement();
    ASSERT_NE(root, nullptr);
    std::wstring s;
    ASSERT_TRUE(r.GetElement(root, s));
    EXPECT_EQ(s, L"root");
    ASSERT_TRUE(r.GetAttribute(root, L"a", s));
    EXPECT_EQ(s, L"1 & 2");
    EXPECT_FALSE(r.GetAttribute(root, L"zz", s));
    auto* x = r.ChildElement(root, L"x");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(r.GetText(x, s));
    // The comment splits the text into "t" and "u"; GetText joins the pieces and leaves the
    // comment out.
    EXPECT_EQ(s, L"tu");
    // A null name matches an element of whatever name, so this stops at y, while the search for
    // L"x" below skips y and reaches the second x.
    auto* any = r.NextElement(x, nullptr);
    ASSERT_TRUE(r.GetElement(any, s));
    EXPECT_EQ(s, L"y");
    auto* x2 = r.NextElement(x, L"x");
    ASSERT_NE(x2, nullptr);
    ASSERT_TRUE(r.GetAttribute(x2, L"k", s));
    EXPECT_EQ(s, L"\u00e9");
    EXPECT_EQ(r.NextElement(x2, nullptr), nullptr);
    EXPECT_EQ(r.ChildElement(x2, nullptr), nullptr);
    // A null element is accepted and gives null, so a lookup can be passed straight into the next
    // one.
    EXPECT_EQ(r.ChildElement(nullptr, nullptr), nullptr);

    Tarn::XmlReader copy(r);
    ASSERT_NE(copy.GetRootElement(), nullptr);
    // The copy owns a tree of its own, so element pointers of one reader are not those of the
    // other.
    EXPECT_NE(copy.GetRootElement(), r.GetRootElement());
}

TEST(XmlReaderTest, RejectsMalformedDocuments) {
    const char* bad[] = {"", "   ", "<a>", "<a><b></a>", "<a></b>", "text only", "<a x='1' x='2'/>", "<a><b y='1' z='' y='2'/></a>",
                         "<?xml version=\"1.0\"?><a/><b/>", "<a", "\xff\xfe<\0a\0",
                         // references: a bare '&', unknown entities, bad character references
                         "<a>x & y</a>", "<a>&undefined</a>", "<a>&nbsp;</a>", "<a v='&amp'/>", "<a>&#;</a>",
                         "<a>&#0;</a>", "<a>&#xD800;</a>", "<a>&#x110000;</a>", "<a>&#-5;</a>", "<a>&#xZ;</a>"};
    for (const char* doc : bad) {
        Tarn::XmlReader r;
        // A good document is parsed first, so the null root below shows that a failed Parse also
        // drops the earlier tree.
        ASSERT_TRUE(r.Parse("<ok/>"));
        EXPECT_FALSE(r.Parse(doc)) << doc;
        EXPECT_EQ(r.GetRootElement(), nullptr) << doc;
    }
}

// Repeated attributes are found by sorting the names, not by comparing every pair: half a million
// attributes on one element are checked at once (pairwise, that took half an hour).
TEST(XmlReaderTest, ChecksManyAttributesOnOneElement) {
    constexpr int kAttributes = 500000;
    std::string doc = "<a";
    for (int i = 0; i < kAttributes; ++i) doc += " n" + std::to_string(i) + "=''";
    Tarn::XmlReader r;
    EXPECT_TRUE(r.Parse(doc + "/>"));
    std::wstring value;
    EXPECT_TRUE(r.GetAttribute(r.GetRootElement(), L"n499999", value));
    // The repeat of n0 stands 500000 attributes after the first one, so comparing neighbours in
    // document order would miss it.
    EXPECT_FALSE(r.Parse(doc + " n0='again'/>"));
    // substr(3) cuts off "<a ", which leaves the bare attribute list to reuse on a nested, second
    // b element.
    EXPECT_FALSE(r.Parse("<a><b/><b " + doc.substr(3) + " n250000='again'/></a>"));
}

TEST(XmlReaderTest, ResolvesPredefinedAndCharacterReferences) {
    Tarn::XmlReader r;
    ASSERT_TRUE(r.Parse("<a v='&lt;&#x41;&#66;&quot;'>&amp;&gt;&apos;<![CDATA[&raw]]>&#x1F600;</a>"));
    std::wstring text, value;
    ASSERT_TRUE(r.GetText(r.GetRootElement(), text));
    ASSERT_TRUE(r.GetAttribute(r.GetRootElement(), L"v", value));
    EXPECT_EQ(value, L"<AB\"");
    // Only the three references before the CDATA section are compared; the rest of the text just
    // has to parse.
    EXPECT_EQ(text.substr(0, 3), L"&>'");
}

TEST(XmlReaderTest, NeverExpandsOrFetchesEntities) {
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
    for (const std::string& doc : {bomb, external}) {
        Tarn::XmlReader r;
        // Refusing the document is as good as accepting it. If it is accepted, full expansion of
        // lol3 would give 7 * 6 * 3 = 126 characters, well over the limit of 16.
        if (r.Parse(doc)) {
            std::wstring text;
            ASSERT_TRUE(r.GetText(r.GetRootElement(), text));
            EXPECT_LT(text.size(), 16u);  // the reference stays unexpanded
            EXPECT_EQ(text.find(L"root:"), std::wstring::npos);
        }
    }
}

TEST(XmlWriterTest, WritesEscapedWellFormedDocuments) {
    Tarn::XmlWriter w;
    EXPECT_FALSE(w.BeginElement(L"early"));
    ASSERT_TRUE(w.BeginDocument("utf-8"));
    EXPECT_FALSE(w.BeginDocument("utf-8"));
    ASSERT_TRUE(w.BeginElement(L"Doc"));
    ASSERT_TRUE(w.WriteAttribute(L"q", L"a\"<&>'b"));
    // The refused calls must leave no trace in the output: the reader below still finds the first
    // value of q and the plain text of Item.
    EXPECT_FALSE(w.WriteAttribute(L"q", L"again"));
    EXPECT_FALSE(w.WriteAttribute(L"1bad", L"v"));
    ASSERT_TRUE(w.BeginElement(L"Item"));
    ASSERT_TRUE(w.WriteText(L"x < y & \u00e9"));
    // U+0007 is not a legal XML 1.0 character, even as a reference, so it can only be refused and
    // not escaped.
    EXPECT_FALSE(w.WriteText(std::wstring(L"bell\x07")));
    EXPECT_FALSE(w.BeginElement(L"has space"));
    ASSERT_TRUE(w.EndElement());
    ASSERT_TRUE(w.EndDocument());
    const std::string doc = w.GetDocument();
    EXPECT_NE(doc.find("encoding=\"utf-8\""), std::string::npos);

    Tarn::XmlReader r;
    ASSERT_TRUE(r.Parse(doc)) << doc;
    std::wstring s;
    ASSERT_TRUE(r.GetAttribute(r.GetRootElement(), L"q", s));
    EXPECT_EQ(s, L"a\"<&>'b");
    ASSERT_TRUE(r.GetText(r.ChildElement(r.GetRootElement(), L"Item"), s));
    EXPECT_EQ(s, L"x < y & \u00e9");
    EXPECT_FALSE(Tarn::XmlWriter().BeginDocument("shift-jis"));
}

TEST(XmlWriterTest, WritesToFile) {
    const auto path = std::filesystem::temp_directory_path() / "tarn-xmlwriter-test.xml";
    std::filesystem::remove(path);
    Tarn::XmlWriter w;
    ASSERT_TRUE(w.Open(Tarn::Utf8ToWide(path.string())));
    ASSERT_TRUE(w.BeginDocument("utf-8"));
    ASSERT_TRUE(w.BeginElement(L"a"));
    ASSERT_TRUE(w.BeginElement(L"b"));
    ASSERT_TRUE(w.EndDocument());  // closes what is open
    Tarn::XmlReader r;
    ASSERT_TRUE(r.Open(Tarn::Utf8ToWide(path.string())));
    // The writer still exists here, so EndDocument itself must have brought the whole text into
    // the file.
    EXPECT_NE(r.ChildElement(r.GetRootElement(), L"b"), nullptr);
    std::filesystem::remove(path);
    EXPECT_FALSE(r.Open(Tarn::Utf8ToWide(path.string())));
    // A failed Open clears the tree of the earlier successful one, just as a failed Parse does.
    EXPECT_EQ(r.GetRootElement(), nullptr);
    EXPECT_FALSE(Tarn::XmlWriter().Open(L"/nonexistent-dir/x.xml"));
}

}  // namespace

// The characters XML allows, in what the reader accepts and what the writer writes.
#include <tarn/Xml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Raw characters XML forbids, as UTF-8 bytes: every C0 control but tab, line feed and carriage
// return; the encoded surrogates; U+FFFE and U+FFFF; a code point past U+10FFFF.
std::vector<std::string> ForbiddenUtf8() {
    std::vector<std::string> chars;
    for (int c = 0; c < 0x20; ++c)
        if (c != 0x9 && c != 0xA && c != 0xD) chars.emplace_back(1, static_cast<char>(c));
    for (const char* c : {"\xed\xa0\x80", "\xed\xbf\xbf", "\xef\xbf\xbe", "\xef\xbf\xbf", "\xf4\x90\x80\x80",
                          "\xf7\xbf\xbf\xbf"})
        chars.emplace_back(c);
    return chars;
}

// Every place a raw character can stand; @ marks it.
const char* const kPlaces[] = {
    "<a>@</a>",           "<a>x@y</a>",          "<a v='@'/>",          "<a v=\"x@\"/>",
    "<a\xc3\xa9@/>",      "<a x\xc3\xa9@='1'/>", "<a><![CDATA[@]]></a>", "<a><!--@--></a>",
    "<a><?pi @?></a>",    "<!DOCTYPE a [<!--@-->]><a/>", "<?xml version='1.0' encoding='utf-8'?><a>@</a>",
    "<a/>@",              "<a/><!--@-->",        "@<a/>",
};

std::string Put(const char* place, const std::string& c) {
    std::string doc = place;
    doc.replace(doc.find('@'), 1, c);
    return doc;
}

TEST(XmlCharsTest, ReaderRefusesRawCharactersXmlForbids) {
    // What XML allows, at the same places: the document itself is fine. Bytes that form no UTF-8
    // sequence are read leniently, one byte kept as one character.
    const std::string allowed[] = {"\xc3\xa9", "\xc2\x80", "\x7f", "\xef\xbf\xbd", "\xf4\x8f\xbf\xbf", "\xe2\x80\xae"};
    for (const char* place : kPlaces) {
        const bool inMarkup = std::string(place).find("\xc3\xa9@") != std::string::npos;
        const bool outsideRoot = std::string(place).front() == '@' || std::string(place).back() == '@';
        for (const std::string& c : allowed) {
            if (outsideRoot) continue;  // only white space, comments and instructions stand there
            if (inMarkup && c == "\x7f") continue;  // a character, but none of a name
            Tarn::XmlReader r;
            EXPECT_TRUE(r.Parse(Put(place, c))) << Put(place, c);
        }
        for (const std::string& c : ForbiddenUtf8()) {
            Tarn::XmlReader r;
            ASSERT_TRUE(r.Parse("<ok/>"));
            EXPECT_FALSE(r.Parse(Put(place, c))) << place << " with " << static_cast<unsigned>(c[0] & 0xFF);
            EXPECT_EQ(r.GetRootElement(), nullptr);
        }
        if (!inMarkup && !outsideRoot) {
            Tarn::XmlReader r;
            EXPECT_TRUE(r.Parse(Put(place, "\xff\xc0\xaf"))) << place;  // invalid bytes, an overlong form
        }
    }
}

TEST(XmlCharsTest, RawAndReferencedControlsAreRefusedAlike) {
    for (int c = 1; c < 0x20; ++c) {
        char ref[16];
        std::snprintf(ref, sizeof ref, "&#x%X;", c);
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD;
        Tarn::XmlReader r;
        EXPECT_EQ(r.Parse(std::string("<a>") + ref + "</a>") != 0, allowed) << c;
        EXPECT_EQ(r.Parse(std::string("<a>") + static_cast<char>(c) + "</a>") != 0, allowed) << c;
        EXPECT_EQ(r.Parse(std::string("<a v='") + static_cast<char>(c) + "'/>") != 0, allowed) << c;
    }
    const std::string nul("<a>x\0</a>", 9), nulAfter("<a/>\0junk", 9);
    Tarn::XmlReader r;
    EXPECT_FALSE(r.Parse(nul));
    EXPECT_FALSE(r.Parse(nulAfter));
    std::wstring text;
    ASSERT_TRUE(r.Parse("<a>tab\tline\ncr\r</a>"));
    ASSERT_TRUE(r.GetText(r.GetRootElement(), text));
    EXPECT_EQ(text, L"tab\tline\ncr\n");
}

// Documents in UTF-16 and UTF-32 are checked in their own code units.
std::string Units(const std::u32string& text, int bytes, bool big) {
    std::string out;
    for (char32_t u : text)
        for (int k = 0; k < bytes; ++k) out += static_cast<char>(u >> (8 * (big ? bytes - 1 - k : k)));
    return out;
}

TEST(XmlCharsTest, WideEncodingsAreCheckedToo) {
    const struct {
        std::u32string inner;
        bool ok;
    } cases[] = {
        {U"fine", true},        {U"\u00e9", true},        {U"\x1b", false},  {U"\x01", false},
        {U"\uffff", false},     {U"\ufffe", false},       {std::u32string(1, 0), false},
    };
    for (const auto& c : cases) {
        const std::u32string doc = U"\ufeff<a v='" + c.inner + U"'>" + c.inner + U"</a>";
        for (bool big : {false, true}) {
            Tarn::XmlReader r;
            EXPECT_EQ(r.Parse(Units(doc, 2, big)) != 0, c.ok) << static_cast<unsigned long>(c.inner[0]) << big;
            EXPECT_EQ(r.Parse(Units(doc, 4, big)) != 0, c.ok) << static_cast<unsigned long>(c.inner[0]) << big;
        }
    }
    // UTF-16: a surrogate pair is one character, a lone surrogate none.
    for (bool big : {false, true}) {
        Tarn::XmlReader r;
        EXPECT_TRUE(r.Parse(Units(U"\ufeff<a>" + std::u32string{0xD83C, 0xDFA5} + U"</a>", 2, big)));
        std::wstring text;
        ASSERT_TRUE(r.GetText(r.GetRootElement(), text));
        EXPECT_EQ(text, L"\U0001F3A5");
        EXPECT_FALSE(r.Parse(Units(U"\ufeff<a>x" + std::u32string{0xD83C} + U"y</a>", 2, big)));
        EXPECT_FALSE(r.Parse(Units(U"\ufeff<a>x" + std::u32string{0xDFA5} + U"y</a>", 2, big)));
    }
}

TEST(XmlCharsTest, WriterWritesOnlyWhatReadsBack) {
    const std::wstring refused[] = {std::wstring(1, L'\x1b'), L"\xfffe", L"\xffff",
                                    std::wstring(1, static_cast<wchar_t>(0xD800)),
                                    std::wstring(1, static_cast<wchar_t>(0xDC00))};
    for (const std::wstring& c : refused) {
        Tarn::XmlWriter w;
        ASSERT_TRUE(w.BeginDocument("utf-8"));
        EXPECT_FALSE(w.BeginElement(L"a" + c)) << static_cast<unsigned long>(c[0]);
        ASSERT_TRUE(w.BeginElement(L"a"));
        EXPECT_FALSE(w.WriteAttribute(L"v" + c, L"1")) << static_cast<unsigned long>(c[0]);
        EXPECT_FALSE(w.WriteAttribute(L"v", L"x" + c)) << static_cast<unsigned long>(c[0]);
        EXPECT_FALSE(w.WriteText(c + L"y")) << static_cast<unsigned long>(c[0]);
    }
    // Bytes the reader kept one by one are written back as they were, unless together they would
    // spell a character the reader refuses.
    {
        Tarn::XmlReader r;
        ASSERT_TRUE(r.Parse("<a>\xed\xa0<![CDATA[\x80]]>\xff</a>"));
        std::wstring kept;
        ASSERT_TRUE(r.GetText(r.GetRootElement(), kept));
        Tarn::XmlWriter w;
        ASSERT_TRUE(w.BeginDocument("utf-8"));
        EXPECT_FALSE(w.BeginElement(kept));
        ASSERT_TRUE(w.BeginElement(L"a"));
        EXPECT_FALSE(w.WriteText(kept));
        EXPECT_FALSE(w.WriteAttribute(L"v", kept));
        ASSERT_TRUE(w.WriteText(kept.substr(2)));
        ASSERT_TRUE(w.EndDocument());
        ASSERT_TRUE(r.Parse(w.GetDocument()));
        std::wstring back;
        ASSERT_TRUE(r.GetText(r.GetRootElement(), back));
        EXPECT_EQ(back, kept.substr(2));
    }
    if constexpr (sizeof(wchar_t) == 4) {
        Tarn::XmlWriter w;
        ASSERT_TRUE(w.BeginDocument("utf-8"));
        ASSERT_TRUE(w.BeginElement(L"a"));
        EXPECT_FALSE(w.WriteText(std::wstring(1, static_cast<wchar_t>(0x110000))));
    }
    // A character beyond 16 bits (a surrogate pair where wchar_t has 16), in a name, a value and text.
    const std::wstring far = L"\U0001F3A5";
    Tarn::XmlWriter w;
    ASSERT_TRUE(w.BeginDocument("utf-8"));
    ASSERT_TRUE(w.BeginElement(L"cam" + far));
    ASSERT_TRUE(w.WriteAttribute(L"n" + far, far));
    ASSERT_TRUE(w.WriteText(far + L"\t\u00e9"));
    ASSERT_TRUE(w.EndDocument());
    Tarn::XmlReader r;
    ASSERT_TRUE(r.Parse(w.GetDocument())) << w.GetDocument();
    std::wstring s;
    ASSERT_TRUE(r.GetElement(r.GetRootElement(), s));
    EXPECT_EQ(s, L"cam" + far);
    ASSERT_TRUE(r.GetAttribute(r.GetRootElement(), (L"n" + far).c_str(), s));
    EXPECT_EQ(s, far);
    ASSERT_TRUE(r.GetText(r.GetRootElement(), s));
    EXPECT_EQ(s, far + L"\t\u00e9");
}

TEST(XmlWriterDocumentTest, NothingWrittenIsEmptyText) {
    Tarn::XmlWriter w;
    EXPECT_EQ(w.GetDocument(), "");
    EXPECT_FALSE(w.BeginElement(L"a"));
    EXPECT_EQ(w.GetDocument(), "");
    ASSERT_TRUE(w.BeginDocument("utf-8"));
    const std::string begun = w.GetDocument();
    EXPECT_EQ(begun.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << begun;
    EXPECT_EQ(begun.find("<?xml", 1), std::string::npos) << begun;  // one declaration
    ASSERT_TRUE(w.BeginElement(L"a"));
    ASSERT_TRUE(w.EndDocument());
    EXPECT_EQ(w.GetDocument(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a />\n");
    w.Close();
    EXPECT_EQ(w.GetDocument(), "");
    EXPECT_EQ(Tarn::XmlWriter(w).GetDocument(), "");
}

}  // namespace

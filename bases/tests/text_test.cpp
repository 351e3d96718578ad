// Narrow to wide text by the locale's rules, with every byte the locale cannot convert kept.
#include <tarn/Text.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <locale>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

std::optional<std::locale> Utf8Locale() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        try {
            return std::locale(name);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// The rule, one character at a time: a NUL byte is the null character; otherwise the shortest run of
// bytes that the locale converts to exactly one character is that character; a byte that begins no
// such run is kept as its own value.
std::wstring Model(const std::string& text, const std::locale& locale) {
    using Facet = std::codecvt<wchar_t, char, std::mbstate_t>;
    const Facet& facet = std::use_facet<Facet>(locale);
    const size_t longest = static_cast<size_t>(std::max(facet.max_length(), 1));
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        bool converted = false;
        if (text[i] == '\0') {
            out += L'\0';
            ++i;
            continue;
        }
        for (size_t n = 1; n <= longest && i + n <= text.size() && text[i + n - 1] != '\0'; ++n) {
            std::mbstate_t state{};
            const char* next = nullptr;
            wchar_t one[4];
            wchar_t* to = one;
            const auto r = facet.in(state, text.data() + i, text.data() + i + n, next, one, one + 4, to);
            if (r == Facet::error) break;
            if (r == Facet::ok && next == text.data() + i + n && to - one == 1 && std::mbsinit(&state)) {
                out += one[0];
                i += n;
                converted = true;
                break;
            }
        }
        if (!converted) out += static_cast<wchar_t>(static_cast<unsigned char>(text[i++]));
    }
    return out;
}

std::string Hex(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += " " + std::to_string(static_cast<unsigned long>(c));
    return out;
}

TEST(NarrowTextTest, Utf8LocaleKeepsCutAndInvalidSequences) {
    const auto utf8 = Utf8Locale();
    if (!utf8) GTEST_SKIP() << "no UTF-8 locale installed";
    const std::string longText(300, 'x');  // beyond one conversion chunk
    const struct {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"a\xc3", L"a\u00c3"},
        {"\xc3", L"\u00c3"},
        {"a\xe2\x82", L"a\u00e2\u0082"},
        {"\xf0\x9f\x8e", L"\u00f0\u009f\u008e"},
        {"\xc3z", L"\u00c3z"},
        {"\xe2\x82z\xc3\xa9", L"\u00e2\u0082z\u00e9"},
        {"\xc3\xa9\xc3", L"\u00e9\u00c3"},
        {"\xe2\x82\xac", L"\u20ac"},
        {"\x80\xbf", L"\u0080\u00bf"},
        {"\xed\xa0\x80", L"\u00ed\u00a0\u0080"},  // an encoded surrogate is no character
        {"\xc0\xaf", L"\u00c0\u00af"},            // nor is an overlong form
        {std::string("\0\xc3", 2), std::wstring(L"\0\u00c3", 2)},
        {std::string("\xe2\x82\0z", 4), std::wstring(L"\u00e2\u0082\0z", 4)},  // cut off by a NUL
        {longText + "\xc3", std::wstring(300, L'x') + L"\u00c3"},
        {std::string(255, 'y') + "\xc3\xa9\xe2", std::wstring(255, L'y') + L"\u00e9\u00e2"},
        {std::string(256, 'y') + "\xe2\x82", std::wstring(256, L'y') + L"\u00e2\u0082"},
    };
    for (const auto& c : cases) EXPECT_EQ(Tarn::mbs_to_tcs(c.in, *utf8), c.out) << Hex(c.out);
}

TEST(NarrowTextTest, ClassicLocaleKeepsEveryHighByte) {
    std::string all;
    std::wstring expected;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        expected += static_cast<wchar_t>(b);
    }
    EXPECT_EQ(Tarn::mbs_to_tcs(all, std::locale::classic()), expected);
    EXPECT_EQ(Tarn::mbs_to_tcs("a\xc3", std::locale::classic()), L"a\u00c3");
}

// Random mixes of whole, cut, stray and invalid sequences, and every cut of a few texts, against the
// one-character-at-a-time rule.
TEST(NarrowTextTest, AgreesWithTheRuleOnManyTexts) {
    std::vector<std::locale> locales = {std::locale::classic()};
    if (const auto utf8 = Utf8Locale()) locales.push_back(*utf8);
    const std::vector<std::string> pieces = {"a",        "Z",        " ",        std::string(1, '\0'), "\xc3\xa9",
                                             "\xe2\x82\xac", "\xf0\x9f\x8e\xa5", "\xc3", "\xe2\x82",  "\xf0\x9f",
                                             "\x80",     "\xbf",     "\xff",     "\xfe",   "\xed\xa0\x80", "\xc0\x80",
                                             "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", std::string(40, 'q')};
    std::mt19937 random(20);
    for (const std::locale& locale : locales) {
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            const int count = static_cast<int>(random() % 40);
            for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
            ASSERT_EQ(Tarn::mbs_to_tcs(text, locale), Model(text, locale)) << round;
        }
        const std::string whole = std::string(250, 'w') + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa5 end \xf0\x9f\x8e\xa5";
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            const std::string text = whole.substr(0, cut);
            ASSERT_EQ(Tarn::mbs_to_tcs(text, locale), Model(text, locale)) << cut;
            const std::string tail = whole.substr(cut);
            ASSERT_EQ(Tarn::mbs_to_tcs(tail, locale), Model(tail, locale)) << cut;
        }
    }
}

}  // namespace

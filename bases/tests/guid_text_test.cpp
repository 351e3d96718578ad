// Guid's text form in constant expressions and at run time, against a slow reading of the form.
#include <tarn/Guid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

// Checks Tarn::Guid's parsing twice: first by constants that static_assert evaluates during
// compilation, then by tests at run time. SlowParse is an independent parser that serves as the
// reference: the random test turns generated Guids into text, damages many of them, and demands
// that TryParse accept what SlowParse accepts and yield the same bytes. TryParse reports failure
// by its result, while FromString reports it as a null Guid, so both outcomes are checked. kCodec
// is shared by the compile-time checks and the last test.
constexpr Tarn::Guid kCodec = Tarn::Guid::FromString(L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}");
// The first three groups are stored low byte first: E4069A28 becomes 28 9A 06 E4, BB6E becomes 6E
// BB and 4776 becomes 76 47. From byte 8 on, the digit pairs keep their written order, so AF comes
// first and 7F last.
static_assert(kCodec.Bytes[0] == 0x28 && kCodec.Bytes[3] == 0xE4 && kCodec.Bytes[4] == 0x6E &&
              kCodec.Bytes[7] == 0x47 && kCodec.Bytes[8] == 0xAF && kCodec.Bytes[15] == 0x7F);
// Only the last digit is wrong, so the zero first byte shows that digits read before the error do
// not leak into the result.
constexpr Tarn::Guid kBad = Tarn::Guid::FromString(L"{E4069A28-BB6E-4776-AF24-163DC7802B7G}");
static_assert(kBad.Bytes[0] == 0 && kBad.Bytes[15] == 0);
constexpr bool ParsesAt(std::wstring_view text) {
    Tarn::Guid out;
    return Tarn::Guid::TryParse(text, out);
}
static_assert(ParsesAt(L"e4069a28-bb6e-4776-af24-163dc7802b7f") && !ParsesAt(L"") &&
              !ParsesAt(L"{E4069A28-BB6E-4776-AF24-163DC7802B7F") && !ParsesAt(L"E4069A28+BB6E-4776-AF24-163DC7802B7F"));

// The text form read the slow way: groups of 8, 4, 4, 4 and 12 hex digits between dashes, optional
// braces around all of it; the first three groups are little-endian numbers.
bool SlowParse(const std::wstring& in, unsigned char (&bytes)[16]) {
    std::wstring text = in;
    // Braces come off only as a pair. A lone one stays in the text and fails a later check.
    if (text.size() >= 2 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, text.size() - 2);
    const size_t lengths[5] = {8, 4, 4, 4, 12};
    std::wstring groups[5];
    size_t at = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (at >= text.size() || text[at] != L'-') return false;
            ++at;
        }
        // Here at is never beyond text.size(), so the unsigned subtraction cannot wrap.
        if (text.size() - at < lengths[g]) return false;
        groups[g] = text.substr(at, lengths[g]);
        // Checking the digits first matters because stoull by itself would also accept leading
        // spaces, a sign or a 0x prefix.
        for (wchar_t c : groups[g])
            if (!std::iswxdigit(c) || c > 0x7F) return false;
        at += lengths[g];
    }
    // Nothing may follow the last group. The output is written only after this check, so bytes is
    // unchanged on failure.
    if (at != text.size()) return false;
    const unsigned long long a = std::stoull(groups[0], nullptr, 16), b = std::stoull(groups[1], nullptr, 16),
                             c = std::stoull(groups[2], nullptr, 16);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(a >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<unsigned char>(b >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<unsigned char>(c >> (8 * i));
    // The last two groups form 16 digits read pairwise: for AF24 and 163DC7802B7F, i = 0 takes AF,
    // i = 1 takes 24 and i = 7 takes 7F.
    const std::wstring rest = groups[3] + groups[4];
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(std::stoul(rest.substr(2 * i, 2), nullptr, 16));
    return true;
}

TEST(GuidText, AgreesWithASlowReadingOnRandomAndMutatedText) {
    // A fixed seed repeats the same texts on each run, so a failing round can be reproduced.
    std::mt19937 random(20270101);
    const std::wstring alphabet = L"0123456789abcdefABCDEFgG-{} \u00e9";
    for (int round = 0; round < 20000; ++round) {
        Tarn::Guid source;
        for (unsigned char& b : source.Bytes) b = static_cast<unsigned char>(random());
        std::wstring text = source.ToString();
        if (random() % 2) text = text.substr(1, 36);  // without braces
        if (random() % 4) {
            // One to three edits: a character replaced, removed or added.
            for (int edits = 1 + random() % 3; edits > 0; --edits) {
                // The position may equal the length: an insertion then appends, while a
                // replacement or removal does nothing.
                const size_t at = random() % (text.size() + 1);
                const wchar_t c = alphabet[random() % alphabet.size()];
                switch (random() % 3) {
                case 0: if (at < text.size()) text[at] = c; break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: text.insert(at, 1, c); break;
                }
            }
        }
        unsigned char want[16] = {};
        const bool valid = SlowParse(text, want);
        Tarn::Guid got;
        got.Bytes[0] = 0x5A;  // left alone on failure
        ASSERT_EQ(Tarn::Guid::TryParse(std::wstring_view(text), got), valid) << std::string(text.begin(), text.end());
        const Tarn::Guid fromView = Tarn::Guid::FromString(std::wstring_view(text));
        const Tarn::Guid fromString = Tarn::Guid::FromString(text);
        if (valid) {
            ASSERT_EQ(std::memcmp(got.Bytes, want, 16), 0);
            ASSERT_EQ(fromView, got);
        } else {
            ASSERT_EQ(got.Bytes[0], 0x5A);
            ASSERT_TRUE(fromView.IsNull());
        }
        ASSERT_EQ(fromString, fromView);
    }
}

TEST(GuidText, TheTextFormsOfEveryArgumentTypeAgree) {
    const wchar_t* pointer = L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}";
    const std::wstring string = pointer;
    EXPECT_EQ(Tarn::Guid::FromString(pointer), kCodec);
    EXPECT_EQ(Tarn::Guid::FromString(string), kCodec);
    EXPECT_EQ(Tarn::Guid::FromString(std::wstring_view(string)), kCodec);
    // A view of part of a longer text reads only that part.
    const std::wstring longer = string + L"ABC";
    // The view covers 38 characters, 36 of the form and two braces, and has no terminator at its
    // end. The parser must go by the view's length.
    EXPECT_EQ(Tarn::Guid::FromString(std::wstring_view(longer).substr(0, 38)), kCodec);
    EXPECT_TRUE(Tarn::Guid::FromString(longer).IsNull());
    Tarn::Guid out;
    EXPECT_TRUE(Tarn::Guid::TryParse(string, out));
    EXPECT_EQ(out, kCodec);
}

}  // namespace

// The table of video/ColorFalls.h, made from the scalar reference and the equations.
#include "video/ColorFalls.h"

#include "video/ColorEquations.h"
#include "video/ColorRows.h"

namespace Tarn::ColorRows {

using ColorEquations::BlueNumerator;
using ColorEquations::GreenNumerator;
using ColorEquations::RedNumerator;

namespace {

inline void SetBit(std::uint64_t* bits, unsigned i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }

}  // namespace

const Falls& FallsTable() {
    static const Falls table = [] {
        Falls f{};
        for (auto& y : f.blue) y = 256;
        for (auto& y : f.red) y = 256;
        const auto exact = ColorEquations::ByteOf;
        std::uint8_t bgr[3];
        for (int Y = 0; Y < 256; ++Y)
            for (int C = 0; C < 256; ++C) {
                YuvToBgr(Y, MakeChromaTerms(C, C), bgr);
                if (bgr[0] != exact(BlueNumerator(Y, C))) f.blue[C] = static_cast<std::uint16_t>(Y);
                if (bgr[2] != exact(RedNumerator(Y, C))) f.red[C << 1 | (Y >> 1 & 1)] = static_cast<std::uint16_t>(Y);
            }
        const auto term = [](int n) { return static_cast<std::uint16_t>(65536 * ((n % 1000 + 1000) % 1000) / 1000); };
        for (int x = 0; x < 256; ++x) {
            f.greenY[x] = term(GreenNumerator(x, 128, 128));
            f.greenU[x] = term(GreenNumerator(16, x, 128));
            f.greenV[x] = term(GreenNumerator(16, 128, x));
        }
        // Green: for each (U, V) only the Y whose numerator is a multiple of 1000, found from the
        // residue of YScaleN Y (at most two Y per residue).
        int at[1000][2];
        for (auto& r : at) r[0] = r[1] = -1;
        for (int Y = 0; Y < 256; ++Y) {
            int* r = at[ColorEquations::YScaleN * Y % 1000];
            r[r[0] < 0 ? 0 : 1] = Y;
        }
        for (int U = 0; U < 256; ++U)
            for (int V = 0; V < 256; ++V) {
                const int c = GreenNumerator(0, U, V);  // the numerator is 1164 Y + c
                for (const int Y : at[((-c) % 1000 + 1000) % 1000]) {
                    if (Y < 0) continue;
                    YuvToBgr(Y, MakeChromaTerms(U, V), bgr);
                    if (bgr[1] != exact(GreenNumerator(Y, U, V)))
                        SetBit(f.green, static_cast<unsigned>(U << 9 | V << 1 | (Y >> 1 & 1)));
                }
            }
        return f;
    }();
    return table;
}

}  // namespace Tarn::ColorRows

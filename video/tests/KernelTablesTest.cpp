// The per-level kernel tables of the three families: every supported level gets its own table, with
// no null entry; a level above the processor's gives the supported one; the colour and filter
// levels have kernels of their own in every entry, the geometry levels at least a vector copy.
#include "video/ColorRows.h"
#include "video/CpuDispatch.h"
#include "video/FilterRows.h"
#include "video/GeometryRows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

namespace Cpu = Tarn::Cpu;

constexpr Cpu::Level AllLevels[] = {Cpu::Scalar, Cpu::Sse41, Cpu::Avx2};

// The entries of a table, in order: everything after the leading level field is a kernel pointer.
template <typename Table>
std::vector<std::uintptr_t> Entries(const Table& table) {
    static_assert(std::is_standard_layout_v<Table> && std::is_trivially_copyable_v<Table>);
    constexpr std::size_t first = sizeof(void (*)());  // the level, padded to a pointer
    static_assert((sizeof(Table) - first) % sizeof(void (*)()) == 0);
    std::vector<std::uintptr_t> entries((sizeof(Table) - first) / sizeof(void (*)()));
    std::memcpy(entries.data(), reinterpret_cast<const unsigned char*>(&table) + first,
                entries.size() * sizeof(std::uintptr_t));
    return entries;
}

template <typename Table>
void ExpectLevelTables(const Table& (*forLevel)(Cpu::Level), bool ownEntries) {
    for (const Cpu::Level level : AllLevels) {
        SCOPED_TRACE(Cpu::Name(level));
        const Table& table = forLevel(level);
        const Cpu::Level expected = level <= Cpu::Supported() ? level : Cpu::Supported();
        EXPECT_EQ(table.Level, expected);
        for (const std::uintptr_t entry : Entries(table)) EXPECT_NE(entry, 0u);
        if (level > Cpu::Supported() || level == Cpu::Scalar) continue;
        // Against every lower level: all entries differ (ownEntries), or at least one does.
        for (const Cpu::Level lower : AllLevels) {
            if (lower >= level) break;
            const auto mine = Entries(table), theirs = Entries(forLevel(lower));
            std::size_t shared = 0;
            for (std::size_t i = 0; i < mine.size(); ++i) shared += mine[i] == theirs[i];
            if (ownEntries)
                EXPECT_EQ(shared, 0u) << "entries shared with " << Cpu::Name(lower);
            else
                EXPECT_LT(shared, mine.size()) << "no entry of its own beside " << Cpu::Name(lower);
        }
    }
}

TEST(KernelTables, ColourLevels) { ExpectLevelTables(Tarn::ColorRows::For, true); }
TEST(KernelTables, FilterLevels) { ExpectLevelTables(Tarn::FilterRows::For, true); }
TEST(KernelTables, GeometryLevels) { ExpectLevelTables(Tarn::GeometryRows::For, false); }

}  // namespace

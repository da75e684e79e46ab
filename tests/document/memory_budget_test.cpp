// The budget of what is built from a file: when it reads the resident size,
// by steps and by bytes allocated, what it admits, and the parser stopping past it.
#include "document/markdown_parser.h"
#include "document/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace lumra {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The stand-in resident size, and how often it was read.
std::uint64_t g_resident = 0;
int g_reads = 0;
std::uint64_t stand_in_resident()
{
    ++g_reads;
    return g_resident;
}

TEST(BudgetWatch, ReadsTheResidentSizeOncePerStepsAndStopsPastTheCeiling)
{
    g_reads = 0;
    g_resident = 100 * kMiB;
    BudgetWatch watch(MemoryBudget{150 * kMiB}, stand_in_resident);
    for (std::uint64_t i = 1; i < kStepsPerCheck; ++i) ASSERT_FALSE(watch.exceeded());
    EXPECT_EQ(g_reads, 0) << "no read before the steps are done";
    EXPECT_FALSE(watch.exceeded());
    EXPECT_EQ(g_reads, 1);
    g_resident = 150 * kMiB;
    EXPECT_FALSE(watch.exceeded(kStepsPerCheck)) << "at the ceiling is within it";
    g_resident = 150 * kMiB + 1;
    EXPECT_FALSE(watch.exceeded(kStepsPerCheck - 1)) << "past it, but no read is due";
    EXPECT_TRUE(watch.exceeded());
    EXPECT_EQ(g_reads, 3);
    EXPECT_THROW(watch.check(kStepsPerCheck), MemoryBudgetExceeded);
    // Every path that survives a failed allocation survives this too.
    EXPECT_THROW(watch.check(kStepsPerCheck), std::bad_alloc);
}

TEST(BudgetWatch, ReadsAgainOnceItsShareOfTheCeilingIsAllocated)
{
    const struct {
        std::uint64_t ceiling, bytes_per_read;
    } cases[] = {
        {1024 * kMiB, 16 * kMiB},
        {640 * kMiB, 10 * kMiB},
        // However low the ceiling, a read waits for a mebibyte.
        {32 * kMiB, 1 * kMiB},
        {1, 1 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ceiling) + " ceiling");
        g_reads = 0;
        g_resident = 0;
        std::uint64_t allocated = 5 * kMiB;
        BudgetWatch watch(MemoryBudget{c.ceiling}, stand_in_resident, &allocated);
        allocated += c.bytes_per_read - 1;
        EXPECT_FALSE(watch.exceeded());
        EXPECT_EQ(g_reads, 0) << "a read before the share was allocated";
        ++allocated;
        EXPECT_FALSE(watch.exceeded());
        EXPECT_EQ(g_reads, 1);
        // Counted afresh from that read, and the steps too.
        allocated += c.bytes_per_read - 1;
        for (std::uint64_t i = 1; i < kStepsPerCheck; ++i) ASSERT_FALSE(watch.exceeded());
        EXPECT_EQ(g_reads, 1);
        g_resident = c.ceiling + 1;
        allocated += 1;
        EXPECT_TRUE(watch.exceeded()) << "one step that allocates its share is read";
        EXPECT_EQ(g_reads, 2);
    }
}

TEST(AllocatedBytes, CountsWhatOperatorNewTakes)
{
    const std::uint64_t before = *allocated_bytes();
    const std::unique_ptr<char[]> block(new char[3 * kMiB]);
    const std::string text(kMiB, 'x');
    const std::uint64_t taken = *allocated_bytes() - before;
    // Seen from outside, so that neither allocation can be left out.
    EXPECT_NE(block.get(), text.data());
    EXPECT_GE(taken, 4 * kMiB);
    count_allocation(kMiB);
    EXPECT_GE(*allocated_bytes() - before, 5 * kMiB);
}

TEST(BudgetWatch, WithoutALimitNothingIsRead)
{
    g_reads = 0;
    g_resident = UINT64_MAX - 1;
    BudgetWatch none(MemoryBudget{}, stand_in_resident);
    BudgetWatch unset;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(none.exceeded(kStepsPerCheck));
        EXPECT_NO_THROW(unset.check(kStepsPerCheck));
    }
    EXPECT_EQ(g_reads, 0);
}

TEST(AdmitBudget, TheResidentSizeAndWhatWasAvailable)
{
    const struct {
        std::uint64_t resident, available, ceiling;
    } cases[] = {
        {100 * kMiB, 900 * kMiB, 1000 * kMiB},
        {100 * kMiB, 0, 100 * kMiB},
        {100 * kMiB, kUnknownMemory, kUnknownMemory},
        // A size that cannot be read gives no limit rather than a false one.
        {0, 900 * kMiB, kUnknownMemory},
        {kUnknownMemory - 10, 100, kUnknownMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.resident) + " resident, " + std::to_string(c.available));
        g_resident = c.resident;
        EXPECT_EQ(admit_budget(c.available, stand_in_resident).ceiling, c.ceiling);
    }
}

TEST(ResidentMemory, GrowsWithThePagesTouched)
{
    const std::uint64_t before = resident_memory();
    ASSERT_GT(before, 0u);
    constexpr size_t kBytes = 64 << 20;
    std::unique_ptr<char[]> block(new char[kBytes]);
    std::memset(block.get(), 1, kBytes);
    const std::uint64_t after = resident_memory();
    EXPECT_GE(after, before + kBytes / 2) << static_cast<int>(block[kBytes - 1]);
}

TEST(MarkdownParserBudget, StopsPastTheBudgetWithTheRefusal)
{
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "A paragraph with *some* words.\n\n";
    MarkdownParser parser;
    Document doc;
    std::string error;
    // A ceiling below what the process holds already: refused at the first read.
    EXPECT_FALSE(parser.parse(text, doc, &error, MemoryBudget{1}));
    EXPECT_EQ(error, kTooLargeForMemory);
    EXPECT_TRUE(doc.blocks.empty());
    // Too little work for a read: parsed.
    EXPECT_TRUE(parser.parse("# Title\n\nwords\n", doc, &error, MemoryBudget{1}));
    EXPECT_EQ(doc.blocks.size(), 2u);
    // Within the budget: parsed whole.
    EXPECT_TRUE(parser.parse(text, doc, &error, MemoryBudget{resident_memory() + 1024 * kMiB}));
    EXPECT_EQ(doc.blocks.size(), 20000u);
}

}  // namespace
}  // namespace lumra

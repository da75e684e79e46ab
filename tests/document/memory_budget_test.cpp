// The budget of what is built from a file: when it reads the resident size,
// by steps and by bytes allocated, what it admits, and the parser stopping past it.
#include "document/markdown_parser.h"
#include "document/memory_budget.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// Where an allocation goes, so that the compiler cannot drop it unused.
void* volatile g_sink = nullptr;

TEST(AllocationLimit, MallocIsRefusedWhereTheWatchSaysItWouldPassTheCeiling)
{
    if (!AllocationLimit::supported()) GTEST_SKIP() << "the sanitizer's allocator serves this build";
    g_resident = 100 * kMiB;
    BudgetWatch watch(MemoryBudget{110 * kMiB}, stand_in_resident);
    {
        const AllocationLimit limit(watch);
        g_sink = std::malloc(4 * kMiB);
        EXPECT_NE(g_sink, nullptr) << "within the ceiling";
        std::free(g_sink);
        errno = 0;
        g_sink = std::malloc(20 * kMiB);
        EXPECT_EQ(g_sink, nullptr) << "past the ceiling";
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_TRUE(watch.refused());
        g_sink = std::malloc(100);
        EXPECT_NE(g_sink, nullptr) << "too little for a read";
        void* const small = g_sink;
        void* const grown = std::realloc(small, 20 * kMiB);
        EXPECT_EQ(grown, nullptr);
        // A refused growth leaves the block, which is still to be freed.
        std::free(grown ? grown : small);
        EXPECT_THROW(g_sink = new char[20 * kMiB], std::bad_alloc);
    }
    g_sink = std::malloc(20 * kMiB);
    EXPECT_NE(g_sink, nullptr) << "the limit ends with its scope";
    std::free(g_sink);
}

// The peak resident size of this process since its peak was last reset.
std::uint64_t peak_resident()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> kib) return kib * 1024;
    }
    return 0;
}

TEST(MarkdownParserBudget, MdParsesOwnFirstPassStopsNearTheCeiling)
{
    if (!AllocationLimit::supported()) GTEST_SKIP() << "the sanitizer's allocator serves this build";
    // md4c holds some twenty times such a text before its first call back.
    std::string text;
    for (int i = 0; i < 250000; ++i) text += "- - - - - - - - a\n";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MarkdownParser parser;
        Document doc;
        std::string error;
        // Resets the peak to what the process holds now.
        const int refs = open("/proc/self/clear_refs", O_WRONLY);
        if (refs < 0 || write(refs, "5", 1) != 1) _exit(4);
        close(refs);
        const MemoryBudget budget{resident_memory() + 16 * kMiB};
        const bool parsed = parser.parse(text, doc, &error, budget);
        const std::uint64_t peak = peak_resident();
        _exit(parsed ? 1 : error != kTooLargeForMemory ? 2 : peak > budget.ceiling + 4 * kMiB ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const char* const what[] = {"", "parsed past its budget", "refused for another reason",
                                "the peak passed the ceiling by more than its share", "no peak to reset"};
    EXPECT_EQ(WEXITSTATUS(status), 0) << what[std::min(WEXITSTATUS(status), 4)];
}

}  // namespace
}  // namespace lumra

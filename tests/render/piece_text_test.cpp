// The texts pieces hold: short ones inline, longer ones in the store, list
// marker labels hidden, and copies into a fresh store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/piece_text.h"

namespace lumra {
namespace {

TEST(PieceText, EveryLengthReadsBackAsGiven)
{
    PieceTextStore store;
    // The length is given so the bytes after the NUL stay in the string; reading back must go by
    // size and not stop at the NUL.
    const std::string nul("a\0b", 3);
    // The lengths come in neighbouring pairs (7 and 8, 253 and 254) plus one of 300000 bytes, so
    // each side of those sizes is read back, along with multibyte UTF-8.
    const std::vector<std::string> texts = {" ",
                                            "ab",
                                            nul,
                                            std::string(7, 'x'),
                                            std::string(8, 'y'),
                                            std::string(253, 'z'),
                                            std::string(254, 'w'),
                                            std::string(300000, 'v'),
                                            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"};
    std::vector<PieceText> held;
    for (const std::string& t : texts) held.push_back(store.add(t));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].size());
        EXPECT_EQ(held[i].size(), texts[i].size());
        EXPECT_EQ(held[i].view(), texts[i]);
        EXPECT_FALSE(held[i].empty());
        // A text is inline exactly when its size is at most kInline.
        EXPECT_EQ(held[i].is_inline(), texts[i].size() <= PieceText::kInline);
        EXPECT_TRUE(held[i].hidden().empty());
    }
    // Inline texts take nothing from the store.
    size_t stored = 0;
    // Only texts longer than kInline count towards bytes().
    for (const std::string& t : texts) stored += t.size() > PieceText::kInline ? t.size() : 0;
    EXPECT_EQ(store.bytes(), stored);
}

TEST(PieceText, EmptyAndHiddenTextsReadAsEmpty)
{
    PieceTextStore store;
    // An empty text has a null data() and compares equal to a default PieceText.
    const PieceText none = store.add("");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none, PieceText());
    // A hidden label reads as empty and adds nothing to bytes(), but hidden() still gives it back.
    const PieceText marker = store.add_hidden("12.");
    EXPECT_TRUE(marker.empty());
    EXPECT_EQ(marker.view(), "");
    EXPECT_EQ(marker.hidden(), "12.");
    EXPECT_EQ(store.bytes(), 0u);  // hidden text is not shown text
}

TEST(PieceText, CopiesIntoAFreshStoreOutliveTheOld)
{
    // The old store is on the heap so that reset() frees it before the copies are read; every copy
    // must stand without it.
    auto old = std::make_unique<PieceTextStore>();
    const std::vector<PieceText> held = {old->add("short"), old->add("a longer word"),
                                         old->add_hidden("\xE2\x80\xA2"), old->add(" ")};
    PieceTextStore fresh;
    std::vector<PieceText> copied;
    // add_copy keeps a hidden label as hidden, as copied[2] checks.
    for (const PieceText& t : held) copied.push_back(fresh.add_copy(t));
    old.reset();
    EXPECT_EQ(copied[0], "short");
    EXPECT_EQ(copied[1], "a longer word");
    EXPECT_TRUE(copied[2].empty());
    EXPECT_EQ(copied[2].hidden(), "\xE2\x80\xA2");
    EXPECT_EQ(copied[3], " ");
}

}  // namespace
}  // namespace lumra

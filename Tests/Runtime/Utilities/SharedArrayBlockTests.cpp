// The shared block: pieces come aligned and in order until the bytes run out, an offer
// goes only to an allocation of its own size, and the block lives while any reference
// does (the sanitizers check that it is freed once).

#include "Runtime/Utilities/SharedArrayBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(SharedArrayBlock, CarvesAlignedPiecesUntilTheBytesRunOut)
{
    SharedArrayBlock* block = SharedArrayBlock::Create(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block->Carve(0, 1)) % SharedArrayBlock::kAlignment, 0u);
    char* first = static_cast<char*>(block->Carve(3, 1));
    char* second = static_cast<char*>(block->Carve(40, 16));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - first, 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 16, 0u);
    EXPECT_EQ(block->GetUsed(), 56u);
    // 44 bytes are left: 45 do not fit, nor does a size that would wrap around.
    EXPECT_EQ(block->Carve(45, 1), nullptr);
    EXPECT_EQ(block->Carve(static_cast<std::size_t>(-8), 1), nullptr);
    char* last = static_cast<char*>(block->Carve(44, 1));
    ASSERT_NE(last, nullptr);
    std::memset(first, 1, 100);
    EXPECT_TRUE(block->Contains(last + 43));
    EXPECT_FALSE(block->Contains(last + 44));
    EXPECT_FALSE(block->Contains(first - 1));
    block->Release();
}

TEST(SharedArrayBlock, AnOfferGoesOnlyToItsOwnSizeAndTheLastReleaseFrees)
{
    SharedArrayBlock* block = SharedArrayBlock::Create(64);
    ASSERT_NE(block, nullptr);
    void* piece = block->Offer(32, 16);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(block->TakeOffer(16), nullptr);
    // A refused take ends the offer too.
    EXPECT_FALSE(block->HasOffer());
    EXPECT_EQ(block->TakeOffer(32), nullptr);
    void* again = block->Offer(32, 16);
    EXPECT_NE(again, piece);
    EXPECT_EQ(block->TakeOffer(32), again);
    EXPECT_EQ(block->Offer(1, 1), nullptr);
    EXPECT_FALSE(block->HasOffer());

    block->AddReference();
    block->Release();
    // Still alive: the first reference remains.
    std::memset(again, 2, 32);
    block->Release();
}

/*
 * These tests check that strings, vectors and node containers take memory from the allocator they
 * are bound to and give it back to the right place. Many of them use a RecordingAllocator, which
 * counts calls, keeps the set of live pointers and can be told to refuse. When it refuses, memory
 * comes from the default allocator, and a mark kept with the container's allocator makes later
 * releases ask who owns a block. The others cover the default allocator, the adapter over a
 * BlockAllocator, which frees nothing piece by piece, and the node pool that containers share.
 */
#include "Runtime/Utilities/AllocatorString.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/BlockAllocatorAdapter.h"
#include "Runtime/Utilities/OutOfLineString.h"
#include "Runtime/Utilities/OutOfLineVector.h"
#include "Runtime/Utilities/PoolNodeAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Records what passes through it; may refuse, and may disown what it handed out.
class RecordingAllocator : public BaseAllocator
{
public:
    // Serves even while refuses is set, because that flag only decides the answer of
    // RefusesAllocation. Callers have to ask first, and a count that rises during refusal shows
    // that one did not.
    void* Allocate(std::size_t size) override
    {
        void* memory = std::malloc(size);
        mine.insert(memory);
        ++allocations;
        return memory;
    }
    // erase returns 1 only for a live pointer from this allocator, so a block from elsewhere or a
    // second release of the same block fails the test.
    void Deallocate(void* pointer) override
    {
        ++deallocations;
        EXPECT_EQ(mine.erase(pointer), 1u) << "freed memory it never handed out";
        std::free(pointer);
    }
    bool RefusesAllocation() override { return refuses; }
    // Counted so that tests can tell when a release had to ask: a string that never took default
    // memory should free its blocks without a query.
    bool OwnsPointer(const void* pointer) override
    {
        ++ownershipQueries;
        return mine.count(const_cast<void*>(pointer)) != 0;
    }

    bool refuses = false;
    int allocations = 0;
    int deallocations = 0;
    int ownershipQueries = 0;
    std::set<void*> mine;
};

const char kLongText[] = "a name long enough that no string keeps it inside itself";
} // namespace

TEST(DefaultAllocator, IsTheHeapAndOwnsEverything)
{
    BaseAllocator& allocator = GetDefaultAllocator();
    EXPECT_EQ(&allocator, &GetDefaultAllocator());
    EXPECT_FALSE(allocator.RefusesAllocation());
    void* memory = allocator.Allocate(100);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(allocator.OwnsPointer(memory));
    allocator.Deallocate(memory);
}

TEST(BlockAllocatorAdapter, TakesAlignedPiecesAndFreesNothingAlone)
{
    BlockAllocator blocks(4096);
    BlockAllocatorAdapter adapter(blocks);
    char* first = static_cast<char*>(adapter.Allocate(3));
    char* second = static_cast<char*>(adapter.Allocate(5));
    // Three bytes are followed by padding up to pointer alignment: with 8-byte pointers the pieces
    // start at offsets 0, 8 and 16.
    EXPECT_EQ(second, first + alignof(void*));
    adapter.Deallocate(first);
    // The piece given back is not used again; the new one simply follows second.
    EXPECT_EQ(adapter.Allocate(1), second + alignof(void*));
    EXPECT_FALSE(adapter.RefusesAllocation());
    EXPECT_TRUE(adapter.OwnsPointer(first));
}

TEST(AllocatorString, TakesAndReturnsMemoryThroughItsAllocator)
{
    RecordingAllocator allocator;
    {
        // The inner scope destroys the string before the counts are compared, since its last block
        // is released by its destructor.
        AllocatorString name{BoundAllocator<char>(allocator)};
        name = kLongText;
        // The source is the string's own buffer, so when this grows, the old block may go only
        // after its text has been copied.
        name += name;
        EXPECT_EQ(std::string_view(name), std::string(kLongText) + kLongText);
        EXPECT_GE(allocator.allocations, 1);
        EXPECT_EQ(&name.get_allocator().GetAllocator(), &allocator);
    }
    EXPECT_EQ(allocator.deallocations, allocator.allocations);
    EXPECT_TRUE(allocator.mine.empty());
    // The allocator never refused, so no default memory was mixed in and no release had to ask
    // about ownership.
    EXPECT_EQ(allocator.ownershipQueries, 0);
}

TEST(AllocatorString, RefusedMemoryComesFromTheDefaultAllocatorAndGoesBackThere)
{
    RecordingAllocator allocator;
    {
        AllocatorString name{BoundAllocator<char>(allocator)};
        // Memory taken while the allocator still served...
        name = kLongText;
        EXPECT_EQ(allocator.allocations, 1);
        // ...and memory taken after it began to refuse, held by another string.
        allocator.refuses = true;
        AllocatorString other{BoundAllocator<char>(allocator)};
        other = kLongText;
        // Still 1, because the text of other came from the default allocator. The mark belongs to
        // each string and not to the shared allocator, so name stays unmarked for now.
        EXPECT_EQ(allocator.allocations, 1);
        EXPECT_TRUE(other.get_allocator().GetReference().TookDefaultMemory());
        EXPECT_FALSE(name.get_allocator().GetReference().TookDefaultMemory());

        // Growing swaps the allocator's block for a default one: the mark makes the
        // release ask whose block it is.
        name += kLongText;
        EXPECT_TRUE(name.get_allocator().GetReference().TookDefaultMemory());
        EXPECT_EQ(allocator.deallocations, 1);
        EXPECT_GE(allocator.ownershipQueries, 1);
    }
    // Everything went back to where it came from (ASan would report a mismatch or leak).
    EXPECT_TRUE(allocator.mine.empty());
    // Still 1: at the end both strings hold default blocks, which do not pass through this
    // allocator.
    EXPECT_EQ(allocator.deallocations, 1);
}

TEST(AllocatorString, AssignmentKeepsEachStringsAllocator)
{
    RecordingAllocator first, second;
    AllocatorString a{kLongText, BoundAllocator<char>(first)};
    AllocatorString b{BoundAllocator<char>(second)};
    b = a;
    EXPECT_EQ(b, a);
    EXPECT_EQ(&b.get_allocator().GetAllocator(), &second);
    // The two allocators differ, so b cannot simply adopt a's block, which would later be released
    // to the wrong one. The text has to end up in memory of b's own allocator.
    b = std::move(a);
    EXPECT_EQ(&b.get_allocator().GetAllocator(), &second);
    EXPECT_EQ(b, kLongText);
    // Unlike assignment, a swap moves the allocator along with the text, so a now has second and
    // the block still goes back where it came from.
    std::swap(a, b);
    EXPECT_EQ(&a.get_allocator().GetAllocator(), &second);
    EXPECT_EQ(a, kLongText);
}

TEST(AllocatorVector, UsesTheBoundAllocator)
{
    RecordingAllocator allocator;
    {
        AllocatorVector<std::pair<int, int>> components{BoundAllocator<std::pair<int, int>>(allocator)};
        for (int i = 0; i < 100; ++i)
            components.emplace_back(i, -i);
        EXPECT_EQ(components[99].second, -99);
        // At least two, since a hundred elements appended one by one outgrow the first block.
        EXPECT_GE(allocator.allocations, 2);
    }
    EXPECT_TRUE(allocator.mine.empty());
}

TEST(AllocatorString, OverFrameMemoryFreesNothingItself)
{
    // Declared first and so destroyed last: the adapter and the string both depend on it.
    BlockAllocator blocks(4096);
    BlockAllocatorAdapter adapter(blocks);
    AllocatorString text{BoundAllocator<char>(adapter)};
    text = kLongText;
    const char* data = text.data();
    // Nothing else draws on these blocks and the text is far smaller than 4096 bytes, so it must
    // lie in block 0.
    EXPECT_GE(data, blocks.GetBlockStart(0));
    EXPECT_LT(data, blocks.GetBlockStart(0) + blocks.GetBlockSize(0));
}

TEST(OutOfLineString, HoldsNoMemoryWhileEmptyAndOneBlockOfItsAllocatorOtherwise)
{
    RecordingAllocator allocator;
    {
        OutOfLineString name;
        EXPECT_TRUE(name.empty());
        EXPECT_STREQ(name.c_str(), "");
        name.Assign("", allocator);
        EXPECT_EQ(allocator.allocations, 0);

        name.Assign(kLongText, allocator);
        EXPECT_STREQ(name.c_str(), kLongText);
        // sizeof counts the terminating null, which the view leaves out.
        EXPECT_EQ(name.view().size(), sizeof(kLongText) - 1);
        EXPECT_EQ(allocator.allocations, 1);
        // Its own text, shortened: read before the old block goes.
        name.Assign(name.view().substr(2, 4), allocator);
        // Offset 2 and length 4 of "a name long..." pick out "name". The new block was made before
        // the old one was released, so there have been two allocations and one release so far.
        EXPECT_STREQ(name.c_str(), "name");
        EXPECT_EQ(allocator.deallocations, 1);

        name.Assign("", allocator);
        EXPECT_TRUE(name.empty());
        EXPECT_TRUE(allocator.mine.empty());

        // A refusing allocator: the text comes from the default allocator and goes back there.
        allocator.refuses = true;
        name.Assign(kLongText, allocator);
        EXPECT_STREQ(name.c_str(), kLongText);
        // The long text and its shortened form account for the two; the text assigned during
        // refusal adds none.
        EXPECT_EQ(allocator.allocations, 2);
    }
    EXPECT_TRUE(allocator.mine.empty());
    EXPECT_EQ(allocator.deallocations, allocator.allocations);
}

TEST(OutOfLineVector, MakesItsVectorOnTheFirstEditInItsAllocatorAndFreesItOnReset)
{
    RecordingAllocator allocator;
    {
        OutOfLineVector<int> values;
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(values.size(), 0u);
        EXPECT_EQ(values.begin(), values.end());
        // Copying while there is no vector yields an empty one and must not cause an allocation.
        EXPECT_TRUE(values.Copy(allocator).empty());
        EXPECT_EQ(allocator.allocations, 0);

        for (int i = 0; i < 10; ++i)
            values.Edit(allocator).push_back(i * i);
        EXPECT_EQ(values.size(), 10u);
        EXPECT_EQ(values[9], 81);
        int sum = 0;
        for (int value : values)
            sum += value;
        EXPECT_EQ(sum, 285);
        // The vector's own block and its elements' all come from the allocator.
        EXPECT_GE(allocator.allocations, 2);
        // begin() is the start of the element block itself, so it can be looked up among the live
        // pointers.
        EXPECT_EQ(allocator.mine.count(values.begin()), 1u);

        // The copy has elements of its own: the push below takes it to 11 while values stays at
        // 10.
        AllocatorVector<int> copy = values.Copy(allocator);
        copy.push_back(100);
        EXPECT_EQ(values.size(), 10u);
        EXPECT_EQ(&copy.get_allocator().GetAllocator(), &allocator);

        values.Reset();
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(values.begin(), nullptr);
        // Reset has freed the vector, so Edit makes a new one here, and the moved copy brings its
        // 11 elements.
        values.Edit(allocator) = std::move(copy);
        EXPECT_EQ(values.size(), 11u);
        EXPECT_EQ(values[10], 100);
    }
    EXPECT_TRUE(allocator.mine.empty());
    EXPECT_EQ(allocator.deallocations, allocator.allocations);

    // Made while the allocator refuses: vector and elements come from the default allocator.
    RecordingAllocator refusing;
    refusing.refuses = true;
    {
        OutOfLineVector<int> values;
        for (int i = 0; i < 100; ++i)
            values.Edit(refusing).push_back(7);
        EXPECT_EQ(values[99], 7);
    }
    // Every allocation asked before taking memory. Releases were sorted correctly too, as a
    // default block handed to refusing would have failed the check in its Deallocate.
    EXPECT_EQ(refusing.allocations, 0);
}

TEST(PoolNodeAllocator, ContainersWithNodesOfOneSizeShareOnePool)
{
    using IntSet = std::set<int, std::less<int>, PoolNodeAllocator<int>>;
    using FloatSet = std::set<float, std::less<float>, PoolNodeAllocator<float>>;
    // Only the addresses are kept; after the set is gone they are compared and never read through.
    std::vector<const int*> firstNodes;
    {
        IntSet set;
        for (int i = 0; i < 3; ++i)
            firstNodes.push_back(&*set.insert(i).first);
    }
    // Freed nodes go back to the shared pool and the next container of the same node
    // size takes them again, last freed first.
    FloatSet other;
    // int and float have the same size here, so the nodes of both sets do as well and come from
    // one pool.
    const float* node = &*other.insert(1.0f).first;
    bool reused = false;
    for (const int* freed : firstNodes)
        reused = reused || static_cast<const void*>(freed) == static_cast<const void*>(node);
    EXPECT_TRUE(reused);

    // These nodes hold a vector and so differ in size from the set nodes, and there are 5000 of
    // them, which makes the pool serve another size in quantity.
    std::map<int, std::vector<int>, std::less<int>, PoolNodeAllocator<std::pair<const int, std::vector<int>>>> map;
    for (int i = 0; i < 5000; ++i)
        map[i].push_back(i);
    EXPECT_EQ(map.size(), 5000u);
    EXPECT_EQ(map[4321].front(), 4321);
    std::list<int, PoolNodeAllocator<int>> list(100, 7);
    EXPECT_EQ(list.size(), 100u);
}

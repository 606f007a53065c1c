// Records of objects made through the default allocator lie in slots of their 16-byte size:
// slots are distinct and aligned, a freed slot goes to the next record of its size, larger
// records and memory the pools did not hand out go to and from the heap, and the objects
// still report the default allocator.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRecordPool.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/BlockAllocatorAdapter.h"
#include "Tests/Runtime/BaseClasses/ObjectTestFixture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(ENGINE_ADDRESS_SANITIZER_RUNTIME)
#include <sanitizer/asan_interface.h>
#endif

TEST(ObjectRecordPool, RecordsOfEachSizeGetDistinctAlignedSlotsOrHeapBlocks)
{
    struct Row
    {
        std::size_t bytes;
        bool pooled;
    };
    const Row rows[] = {{1, true}, {16, true}, {17, true}, {sizeof(GameObject), true},
                        {kLargestPooledRecord, true}, {kLargestPooledRecord + 1, false}, {4096, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bytes);
        std::vector<void*> records;
        // More than one block's worth of the smallest size.
        for (int i = 0; i < 5000; ++i)
        {
            void* record = AllocateObjectRecord(row.bytes);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record) % alignof(std::max_align_t), 0u);
            EXPECT_EQ(IsPooledObjectRecord(record), row.pooled);
            // The sanitizer reports a slot shorter than asked for.
            std::memset(record, i & 0xFF, row.bytes);
            records.push_back(record);
        }
        EXPECT_EQ(std::set<void*>(records.begin(), records.end()).size(), records.size());
        // No slot overlaps another: each still holds what was written into it.
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(static_cast<unsigned char*>(records[i])[row.bytes - 1], i & 0xFF);
        for (void* record : records)
            FreeObjectRecord(record);
    }
}

TEST(ObjectRecordPool, AFreedSlotGoesToTheNextRecordOfItsSixteenByteSize)
{
    std::vector<void*> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(AllocateObjectRecord(200));
    void* freed = records[42];
    FreeObjectRecord(freed);
    EXPECT_TRUE(IsPooledObjectRecord(freed));
#if defined(__SANITIZE_ADDRESS__) || defined(ENGINE_ADDRESS_SANITIZER_RUNTIME)
    EXPECT_TRUE(__asan_address_is_poisoned(freed));
#endif
    // A record of another size does not take it; the next of its size (193..208) does.
    void* other = AllocateObjectRecord(100);
    EXPECT_NE(other, freed);
    void* next = AllocateObjectRecord(193);
    EXPECT_EQ(next, freed);
    FreeObjectRecord(other);
    for (void* record : records)
        FreeObjectRecord(record);
}

TEST(ObjectRecordPool, MemoryThePoolsDidNotHandOutGoesBackToTheHeap)
{
    void* heap = std::malloc(40);
    std::memset(heap, 1, 40);
    EXPECT_FALSE(IsPooledObjectRecord(heap));
    // The sanitizer reports a mismatched or missing free.
    FreeObjectRecord(heap);
    FreeObjectRecord(nullptr);
    EXPECT_FALSE(IsPooledObjectRecord(nullptr));
}

TEST(ObjectRecordPool, RecordsMadeOnOneThreadAreFreedOnAnother)
{
    constexpr int kRecords = 2000;
    std::vector<void*> made(kRecords, nullptr);
    std::thread maker([&] {
        for (void*& record : made)
            record = AllocateObjectRecord(48);
    });
    maker.join();
    std::thread freer([&] {
        for (int i = 0; i < kRecords; i += 2)
            FreeObjectRecord(made[i]);
    });
    // Meanwhile this thread takes records of the same size: never one still in use.
    std::vector<void*> taken;
    for (int i = 0; i < kRecords / 2; ++i)
        taken.push_back(AllocateObjectRecord(48));
    freer.join();
    std::set<void*> inUse(taken.begin(), taken.end());
    for (int i = 1; i < kRecords; i += 2)
        inUse.insert(made[i]);
    EXPECT_EQ(inUse.size(), std::size_t(kRecords));
    for (void* record : inUse)
        FreeObjectRecord(record);
}

TEST_F(ObjectTest, ObjectsOfTheDefaultAllocatorReportItAndLieInThePools)
{
    auto* first = static_cast<GameObject*>(
        CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::RegisteredUnlocked));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetAllocator(), &GetDefaultAllocator());
    EXPECT_TRUE(IsPooledObjectRecord(first));
    // A name too long to be kept inside the record: its text is heap memory.
    const std::string name(200, 'n');
    first->SetName(name.c_str());
    EXPECT_EQ(std::string(first->GetName()), name);
    EXPECT_FALSE(IsPooledObjectRecord(first->GetName()));
    void* slot = first;
    DestroySingleObject(first);
    Object* second = CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::RegisteredUnlocked);
    EXPECT_EQ(static_cast<void*>(second), slot);
    DestroySingleObject(second);

    // An object of another allocator takes its record from that allocator.
    BlockAllocator blocks(4096);
    BlockAllocatorAdapter adapter(blocks);
    Object* framed = CreateObjectOfClass(GameObject::kClassID, 0, &adapter, ObjectCreationMode::RegisteredUnlocked);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->GetAllocator(), &adapter);
    EXPECT_FALSE(IsPooledObjectRecord(framed));
    EXPECT_EQ(static_cast<const void*>(framed), static_cast<const void*>(blocks.GetBlockStart(0)));
    DestroySingleObject(framed);
}

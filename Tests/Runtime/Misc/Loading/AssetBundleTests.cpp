// Asset bundles and preload data: their stored forms through every reader, the older
// bundle layout, name look-ups, reference visits and what a bundle lets go of when it is
// destroyed.

#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"

#include <map>
#include <string>
#include <vector>

using namespace settings_test;

namespace
{
using Names = std::vector<std::string>;
using IDs = std::vector<std::int32_t>;

// Makes a reference from a bare ID. The tests create no object under that ID, so they check how
// references are stored and visited and not what they point to.
PPtr<Object> Pointer(std::int32_t instanceID)
{
    PPtr<Object> pointer;
    pointer.SetInstanceID(instanceID);
    return pointer;
}

// Reduces references to their IDs in the same order, duplicates included, so that a failed
// comparison prints plain numbers and needs no loaded target.
IDs InstanceIDs(const std::vector<PPtr<Object>>& pointers)
{
    IDs ids;
    for (const PPtr<Object>& pointer : pointers)
        ids.push_back(pointer.GetInstanceID());
    return ids;
}

// (name, preload index, preload size, asset) of every entry, in iteration order.
struct BundleEntry
{
    std::string name;
    std::int32_t preloadIndex;
    std::int32_t preloadSize;
    std::int32_t asset;
    // Compares the four members together, so a comparison of two BundleEntries lists also checks
    // their length and order.
    bool operator==(const BundleEntry&) const = default;
};
using BundleEntries = std::vector<BundleEntry>;

// Takes a pair of iterators because a whole bundle and a FindAssets result are both such ranges.
// The two overloads below pass their ends here, and an empty range gives an empty list.
BundleEntries EntriesOf(AssetBundle::Container::const_iterator begin, AssetBundle::Container::const_iterator end)
{
    BundleEntries entries;
    for (auto entry = begin; entry != end; ++entry)
        entries.push_back(
            {entry->first, entry->second.preloadIndex, entry->second.preloadSize, entry->second.asset.GetInstanceID()});
    return entries;
}

BundleEntries EntriesOf(const AssetBundle& bundle)
{
    return EntriesOf(bundle.begin(), bundle.end());
}

BundleEntries EntriesOf(AssetBundle::Range range)
{
    return EntriesOf(range.first, range.second);
}

// A bundle of three assets, two of them under one name, with their preload ranges.
ObjectHandle<AssetBundle> SampleBundle()
{
    ObjectHandle<AssetBundle> bundle = CreateManagedObject<AssetBundle>();
    bundle->SetName("Crates");
    // Five references at positions 0 to 4. An AssetInfo names a slice of this table by first
    // position and length: tower's {0, 3} covers 11, 12 and 13, and the first crate's {3, 2}
    // covers 14 and 15.
    bundle->SetPreloadTable({Pointer(11), Pointer(12), Pointer(13), Pointer(14), Pointer(15)});
    bundle->AddAsset("tower", AssetInfo{0, 3, Pointer(11)});
    bundle->AddAsset("crate", AssetInfo{3, 2, Pointer(14)});
    // The second crate's slice {4, 1} holds just 15 and overlaps the first crate's. With different
    // slices and assets under one name, a reader that merged or reordered equal names would be
    // noticed.
    bundle->AddAsset("crate", AssetInfo{4, 1, Pointer(15)});
    bundle->SetMainAsset(AssetInfo{0, 3, Pointer(11)});
    return bundle;
}

// Compares the stored parts one by one: name, preload table, entries in iteration order, and the
// main asset's slice and reference. References count as equal by ID, so the read bundle needs no
// loaded assets.
void ExpectSameBundle(const AssetBundle& read, const AssetBundle& written)
{
    EXPECT_STREQ(read.GetName(), written.GetName());
    EXPECT_EQ(InstanceIDs(read.GetPreloadTable()), InstanceIDs(written.GetPreloadTable()));
    EXPECT_EQ(EntriesOf(read), EntriesOf(written));
    EXPECT_EQ(read.GetMainAsset().preloadIndex, written.GetMainAsset().preloadIndex);
    EXPECT_EQ(read.GetMainAsset().preloadSize, written.GetMainAsset().preloadSize);
    EXPECT_EQ(read.GetMainAsset().asset, written.GetMainAsset().asset);
}

// Reads the bytes with the fast reader of each byte order and with the safe reader of each.
template <class T, class Check>
void ReadWithEveryReader(T& written, Check check)
{
    // The tree describes the stored fields of this object. It is needed twice: to swap the bytes
    // value by value, and to tell the safe reader what the data holds.
    const TypeTree tree = ObjectTreeOf(written);
    const Bytes native = WriteObjectNative(written);
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    // Swapping reorders bytes within values and must not add or drop any. The big-endian read
    // below relies on this when it expects the native size as its result.
    ASSERT_EQ(bigEndian.size(), native.size());
    {
        SCOPED_TRACE("fast, native");
        ObjectHandle<T> read = CreateManagedObject<T>();
        // The fast reader gets no tree, so a field read with the wrong width would shift what
        // follows. Requiring the returned count to equal the stored size catches a read that stops
        // short or runs past the end.
        EXPECT_EQ(ReadObjectStreamed<FastBinaryRead>(native, *read), static_cast<std::int64_t>(native.size()));
        check(*read);
    }
    {
        SCOPED_TRACE("fast, big-endian");
        ObjectHandle<T> read = CreateManagedObject<T>();
        EXPECT_EQ(ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, *read),
                  static_cast<std::int64_t>(native.size()));
        check(*read);
    }
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "safe, big-endian" : "safe, native");
        ObjectHandle<T> read = CreateManagedObject<T>();
        // The tree is the same for both byte orders; the flag alone tells the safe reader to swap
        // what it reads.
        ReadObjectSafe(tree, swapped ? bigEndian : native, *read, swapped ? kSwapEndianess : 0u);
        check(*read);
    }
}

TEST(AssetBundle, EveryReaderReadsWhatTheWriterWrote)
{
    ObjectHandle<AssetBundle> written = SampleBundle();
    ReadWithEveryReader(*written, [&](AssetBundle& read) { ExpectSameBundle(read, *written); });
}

TEST(PreloadData, EveryReaderReadsWhatTheWriterWrote)
{
    ObjectHandle<PreloadData> written = CreateManagedObject<PreloadData>();
    written->SetName("Level");
    // The IDs are out of numeric order on purpose: a reader or writer that sorted the list would
    // fail the comparison with {7, 3, 9}.
    written->SetAssets({Pointer(7), Pointer(3), Pointer(9)});
    ReadWithEveryReader(*written, [](PreloadData& read) {
        EXPECT_STREQ(read.GetName(), "Level");
        EXPECT_EQ(InstanceIDs(read.GetAssets()), (IDs{7, 3, 9}));
    });
}

TEST(AssetBundle, TheFirstLayoutIsReadAsEntriesWithEmptyPreloadRanges)
{
    AssetBundleFirstLayout old;
    old.name = "Old";
    old.container = {{"barrel", Pointer(21)}, {"crate", Pointer(22)}, {"crate", Pointer(23)}};
    old.mainAsset = Pointer(22);
    const TypeTree tree = TreeOf(old);
    // Makes sure the tree really carries the first version number. Otherwise the reads below could
    // pass without touching the conversion from the older layout.
    ASSERT_EQ(tree.version, 1);
    const Bytes native = WriteNative(old);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "big-endian" : "native");
        // Whatever the object held before is replaced.
        ObjectHandle<AssetBundle> read = SampleBundle();
        // Only the safe reader is used here, because the stored fields differ from those of the
        // object being read and the tree has to bridge the two.
        ReadObjectSafe(tree, swapped ? SwapStoredBytes(tree, native) : native, *read, swapped ? kSwapEndianess : 0u);
        EXPECT_STREQ(read->GetName(), "Old");
        EXPECT_TRUE(read->GetPreloadTable().empty());
        // The old layout stores a name and a reference per entry and no preload slice, so index
        // and size become 0 and 0. Both crates survive, in stored order.
        EXPECT_EQ(EntriesOf(*read), (BundleEntries{{"barrel", 0, 0, 21}, {"crate", 0, 0, 22}, {"crate", 0, 0, 23}}));
        // The look-up has to work on converted entries as well: the query is lower-cased to
        // "crate" and finds both.
        EXPECT_EQ(EntriesOf(read->FindAssets("Crate")), (BundleEntries{{"crate", 0, 0, 22}, {"crate", 0, 0, 23}}));
        EXPECT_EQ(read->GetMainAsset().preloadIndex, 0);
        EXPECT_EQ(read->GetMainAsset().preloadSize, 0);
        EXPECT_EQ(read->GetMainAsset().asset.GetInstanceID(), 22);
    }
}

TEST(AssetBundle, NamesAreFoundByTheirLowerCaseFormInNameOrder)
{
    ObjectHandle<AssetBundle> bundle = SampleBundle();
    bundle->AddAsset("Barrel", AssetInfo{0, 0, Pointer(16)});

    // Entries with equal names come back in the order they were added, {3, 2} before {4, 1}.
    EXPECT_EQ(EntriesOf(bundle->FindAssets("Crate")), (BundleEntries{{"crate", 3, 2, 14}, {"crate", 4, 1, 15}}));
    EXPECT_EQ(EntriesOf(bundle->FindAssets("TOWER")), (BundleEntries{{"tower", 0, 3, 11}}));
    // Stored with a capital: no lower-cased query can equal it.
    EXPECT_TRUE(EntriesOf(bundle->FindAssets("Barrel")).empty());
    // The whole name must match: "crates" does not find "crate", and an empty query finds nothing
    // instead of everything.
    EXPECT_TRUE(EntriesOf(bundle->FindAssets("crates")).empty());
    EXPECT_TRUE(EntriesOf(bundle->FindAssets("")).empty());

    Names order;
    for (const auto& entry : *bundle)
        order.push_back(entry.first);
    // Order is by character code, where capitals come before small letters, so "Barrel" is first
    // although it was added last.
    EXPECT_EQ(order, (Names{"Barrel", "crate", "crate", "tower"}));
    EXPECT_EQ(bundle->GetMainAsset().asset.GetInstanceID(), 11);
    EXPECT_TRUE(bundle->HoldsNoReferences());
}

// Adds a fixed amount to every visited instance ID, and keeps the IDs it saw.
class ShiftReferences : public PPtrRemapFunctor
{
public:
    // The returned ID replaces the visited one, so the result shows in the bundle afterwards,
    // while the list of seen IDs records the order of visits.
    std::int32_t Remap(std::int32_t instanceID, std::uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    IDs seen;
};

TEST(AssetBundle, ReferenceVisitsReachTheTableEveryEntryAndTheMainAsset)
{
    ObjectHandle<AssetBundle> bundle = SampleBundle();
    ShiftReferences shift;
    PPtrRemapTransfer transfer(shift, true);
    bundle->VirtualTransfer(transfer);

    // The first five visits are the table, the next three the entries in name order (crate 14,
    // crate 15, tower 11), and the last one the main asset. ID 11 is held in three places and is
    // visited three times.
    EXPECT_EQ(shift.seen, (IDs{11, 12, 13, 14, 15, 14, 15, 11, 11}));
    EXPECT_EQ(InstanceIDs(bundle->GetPreloadTable()), (IDs{111, 112, 113, 114, 115}));
    // Each reference moved by 100 exactly once; a second visit would have made 14 into 214. The
    // preload slices are positions and not references, so they stay as they were.
    EXPECT_EQ(EntriesOf(*bundle), (BundleEntries{{"crate", 3, 2, 114}, {"crate", 4, 1, 115}, {"tower", 0, 3, 111}}));
    EXPECT_EQ(bundle->GetMainAsset().asset.GetInstanceID(), 111);
}

TEST(PreloadData, ReferenceVisitsReachEveryAssetInOrder)
{
    ObjectHandle<PreloadData> data = CreateManagedObject<PreloadData>();
    // The repeated 5 shows that visits go by position: both copies are seen and both are changed.
    data->SetAssets({Pointer(5), Pointer(2), Pointer(5)});
    ShiftReferences shift;
    PPtrRemapTransfer transfer(shift, true);
    data->VirtualTransfer(transfer);
    EXPECT_EQ(shift.seen, (IDs{5, 2, 5}));
    EXPECT_EQ(InstanceIDs(data->GetAssets()), (IDs{105, 102, 105}));
}

// Counts the references the bundle gives back.
class CountedStream : public AssetBundleStream
{
public:
    // Counts instead of deleting, which lets the test keep the streams on the stack and read the
    // count after the bundle is gone.
    void Release() override { ++releases; }
    std::vector<std::string> GetFileNames() const override { return {"CustomAssetBundle-1"}; }
    bool FilesLieInCache() const override { return false; }
    int releases = 0;
};

TEST(AssetBundle, DestroyingTheBundleReleasesItsStreamOnce)
{
    // Both streams are declared outside the inner block, because the bundle still calls Release on
    // the one it holds when the block ends.
    CountedStream first;
    CountedStream second;
    {
        ObjectHandle<AssetBundle> bundle = CreateManagedObject<AssetBundle>();
        EXPECT_EQ(bundle->GetStream(), nullptr);
        EXPECT_EQ(bundle->GetCachedFiles(), nullptr);
        bundle->SetStream(&first);
        // Setting another stream gives back the one held before, at once and not at destruction.
        bundle->SetStream(&second);
        EXPECT_EQ(first.releases, 1);
        EXPECT_EQ(second.releases, 0);
        bundle->SetCachedFiles({"/cache/a/CustomAssetBundle-1"});
        ASSERT_NE(bundle->GetCachedFiles(), nullptr);
        EXPECT_EQ(*bundle->GetCachedFiles(), (Names{"/cache/a/CustomAssetBundle-1"}));
    }
    // The first stream stays at 1: the bundle dropped it when it was replaced and must not release
    // it again. The second is released by the destruction.
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);
}
} // namespace

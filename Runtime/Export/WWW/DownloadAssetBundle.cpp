/*
 * Turns a download into an asset bundle, and gives back the same bundle on later requests while it
 * exists. After waiting for the download, a cached one answers with its own bundle; for others,
 * the files unpacked in the memory stream are opened in the persistent manager, and the bundle is
 * taken from the first file or created empty. Stream and bundle are then tied together: the bundle
 * gets the retained stream, and the stream remembers the bundle's instance ID. Outside the cached
 * path, every failure logs an error and returns null.
 */
#include "Runtime/Export/WWW/DownloadAssetBundle.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Export/WWW/WWWCached.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

#include <cstdint>
#include <string>

namespace
{
// The object of the first file that holds a bundle's directory.
constexpr std::int32_t kDirectoryPathID = 1;

// A text shorter than the prefix is no error: compare clips the range, so "Build" against
// "BuildPlayer-" is simply unequal.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The bundle this stream made before, while it exists.
AssetBundle* BundleMadeBefore(const WebStream& stream)
{
    // Zero means that no bundle was recorded for this stream.
    if (stream.GetAssetBundle() == 0)
        return nullptr;
    // The stream keeps an ID rather than a pointer, so a bundle destroyed in the meantime shows up
    // as null here instead of dangling.
    return dynamic_cast<AssetBundle*>(DereferencePPtr(stream.GetAssetBundle()));
}

// Opens every file of the stream as a memory file, unless one of the names is open already.
bool OpenStreamFiles(PersistentManager& manager, MemoryWebStreamDecoder& decoder, const std::string& url)
{
    // Held across both loops, so the names found free are still free when the files are opened.
    // Every way out has to unlock by hand.
    manager.Lock();
    // Checks all names before opening any: if the third of three files clashes, the first two have
    // not been opened and nothing needs undoing.
    for (const auto& [name, file] : decoder.GetFiles())
    {
        (void)file;
        if (manager.HasOpenFile(name))
        {
            manager.Unlock();
            ErrorString(FormatString("The asset bundle '%s' can't be loaded because another asset bundle with the "
                                     "same files are already loaded",
                                     MaskUrlCredentials(url).c_str()));
            return false;
        }
    }
    // All files share the decoder's blocks and differ only in their range; note that the end is
    // passed before the offset.
    for (const auto& [name, file] : decoder.GetFiles())
        manager.OpenMemoryStream(name, decoder.GetBlocks(), file.end, file.offset);
    manager.Unlock();
    return true;
}

// The stored directory object of the first file, or a new empty bundle when it holds none.
AssetBundle* DirectoryOfFirstFile(PersistentManager& manager, const std::string& firstFile)
{
    const std::int32_t instanceID = manager.InstanceIDForPathAndFileID(firstFile, kDirectoryPathID);
    // The stored class is checked before dereferencing, so an object of another class under this
    // path ID is not taken for the directory.
    if (manager.StoredClassIDOf(instanceID) == AssetBundle::kClassID)
        return dynamic_cast<AssetBundle*>(DereferencePPtr(instanceID));
    Object* created =
        CreateObjectOfClass(AssetBundle::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    if (created != nullptr)
        created->AwakeAfterLoad(AwakeMode::Instantiated);
    return static_cast<AssetBundle*>(created);
}
} // namespace

AssetBundle* GetAssetBundleOfDownload(WWW& download)
{
    // Blocks the caller until the download has finished; the stream and its file list are read
    // only after this.
    download.WaitUntilDone();
    // The kind check is what makes the static_cast valid.
    if (download.GetKind() == WWWCached::kKind)
        return static_cast<WWWCached&>(download).GetAssetBundle();
    WebStream* stream = download.GetStream();
    // Only a stream kept in memory has blocks to read the files from.
    auto* decoder = stream != nullptr ? dynamic_cast<MemoryWebStreamDecoder*>(&stream->GetDecoder()) : nullptr;
    PersistentManager* manager = GetPersistentManager();
    if (decoder == nullptr || manager == nullptr)
    {
        ErrorString("Failed to load asset bundle");
        return nullptr;
    }
    const WebStreamFileMap& files = decoder->GetFiles();
    // Must come before OpenStreamFiles, which would refuse the names still open from the first
    // request.
    if (AssetBundle* before = BundleMadeBefore(*stream); before != nullptr && !files.empty())
        return before;
    // The empty test comes first because begin() of an empty map must not be dereferenced. Only
    // the first file's name is checked for a known prefix.
    if (files.empty() || (!StartsWith(files.begin()->first, "BuildPlayer-") &&
                          !StartsWith(files.begin()->first, "CustomAssetBundle")))
    {
        ErrorString("The quarn3d file is not a valid asset bundle.");
        return nullptr;
    }
    if (!OpenStreamFiles(*manager, *decoder, download.GetUrl()))
        return nullptr;
    AssetBundle* bundle = DirectoryOfFirstFile(*manager, files.begin()->first);
    if (bundle == nullptr)
    {
        ErrorString("Failed to load asset bundle");
        return nullptr;
    }
    // This reference is the bundle's: its files read from the stream's blocks, which must outlive
    // the script's release of the download.
    stream->Retain();
    bundle->SetStream(stream);
    // Lets BundleMadeBefore find this bundle on the next request.
    stream->SetAssetBundle(bundle->GetInstanceID());
    return bundle;
}

/*
 * Turns a JSON bundle description into serialized files and packs them into a stream. Each
 * described file is built twice: in a writer kept until the end, and as a native copy whose
 * decoded pointers feed a graph of the bundle's objects. The graph checks the named assets and
 * yields their preload ranges, from which the directory object is encoded and added to the first
 * file's writer. Writers are turned into bytes last, because computing the ranges can still add
 * external references to the first one. Failures come back as false with a text that outer steps
 * prefix with the file or bundle name.
 */
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"

#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Utilities/StringUtility.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace
{
typedef nlohmann::ordered_json Json;

// An object of the bundle: the index of its file and its path ID.
typedef std::pair<std::size_t, std::int32_t> ObjectKey;

// A pointer is known by its shape alone: an object with exactly these two integer members. The
// test serves both decoded values and the pointers a description gives.
bool IsPointer(const Json& value)
{
    // The contains checks must stay ahead of the lookups, since operator[] on a const JSON object
    // requires the key to exist.
    return value.is_object() && value.size() == 2 && value.contains("m_FileID") && value.contains("m_PathID") &&
           value["m_FileID"].is_number_integer() && value["m_PathID"].is_number_integer();
}

// The pointers of decoded values as (file ID, path ID), in the order the fields lie.
void CollectPointers(const Json& value, std::vector<std::pair<std::int32_t, std::int32_t>>& out)
{
    // A pointer is a leaf and is not descended into. Null pointers are collected too; Resolve
    // turns them down later.
    if (IsPointer(value))
        out.emplace_back(value["m_FileID"].get<std::int32_t>(), value["m_PathID"].get<std::int32_t>());
    else if (value.is_object() || value.is_array())
    {
        // Iterating a JSON object yields its member values in stored order, so structures and
        // arrays are walked alike.
        for (const Json& child : value)
            CollectPointers(child, out);
    }
}

// The objects of the bundle's files and the pointers between them.
class BundleGraph
{
public:
    // A name's position here is the file index used in every ObjectKey, so AddFile must be given
    // indexes in this same order.
    explicit BundleGraph(std::vector<std::string> fileNames) : m_FileNames(std::move(fileNames)) {}

    // Decodes each object with the type tree of its stored type and records which bundle objects
    // it points to. The image therefore has to carry type trees. On failure the graph stays partly
    // filled and is of no further use.
    bool AddFile(std::size_t file, const SerializedFileImage& image, std::string& error)
    {
        // Only grows: adding file 2 to an empty graph makes three slots, and the lists of files
        // added earlier stay.
        m_Externals.resize(std::max(m_Externals.size(), file + 1));
        for (const ExternalReference& external : image.externals)
            m_Externals[file].push_back(external.pathName);
        for (const SerializedObjectImage& object : image.objects)
        {
            // Objects and types are matched by typeKey, because one image can hold several stored
            // types.
            const auto type = std::find_if(image.types.begin(), image.types.end(),
                                           [&](const StoredTypeImage& stored) { return stored.typeKey == object.typeKey; });
            if (type == image.types.end())
            {
                error = "object " + std::to_string(object.pathID) + " has no type tree";
                return false;
            }
            Json values;
            if (!DecodeStoredValues(type->tree, object.bytes.data(), static_cast<std::int64_t>(object.bytes.size()),
                                    false, 0, values, error))
                return false;
            std::vector<std::pair<std::int32_t, std::int32_t>> pointers;
            CollectPointers(values, pointers);
            // The lookup creates the entry even for an object without pointers. Holds and Reach
            // take the presence of an entry to mean that the object exists.
            std::vector<ObjectKey>& targets = m_Pointers[{file, object.pathID}];
            for (const auto& [fileID, pathID] : pointers)
            {
                // Null pointers and pointers to files outside the bundle are dropped without an
                // error. A pointer into a bundle file not added yet is kept, since Resolve goes by
                // file names and not by the objects known so far.
                ObjectKey target;
                if (Resolve(file, fileID, pathID, target))
                    targets.push_back(target);
            }
        }
        return true;
    }

    // The object a pointer of the file names when it lies in one of the bundle's files.
    bool Resolve(std::size_t file, std::int32_t fileID, std::int32_t pathID, ObjectKey& key) const
    {
        // File ID 0 means the pointing file itself, and path ID 0 in it is the null pointer. The
        // key is written even when the result is false, so callers must look at the result first.
        if (fileID == 0)
        {
            key = {file, pathID};
            return pathID != 0;
        }
        // External file IDs count from 1: a file with two externals can use 1 and 2, while 3 or a
        // negative ID names nothing.
        if (fileID < 0 || file >= m_Externals.size() || static_cast<std::size_t>(fileID) > m_Externals[file].size())
            return false;
        // Back to a zero-based index, so file ID 1 is the first external.
        const std::string& name = m_Externals[file][static_cast<std::size_t>(fileID) - 1];
        const auto found = std::find(m_FileNames.begin(), m_FileNames.end(), name);
        if (found == m_FileNames.end())
            return false;
        // The path name matched a bundle file exactly. Whether that file has an object with this
        // path ID is not checked here; Holds answers that.
        key = {static_cast<std::size_t>(found - m_FileNames.begin()), pathID};
        return true;
    }

    // True once AddFile has recorded the object. Resolve succeeding does not imply it.
    bool Holds(const ObjectKey& key) const { return m_Pointers.count(key) != 0; }

    // The object and every object of the bundle it reaches, depth first in pointer order.
    std::vector<ObjectKey> Reach(const ObjectKey& start) const
    {
        // Walks with its own stack instead of recursion, so long pointer chains do not deepen the
        // call stack.
        std::vector<ObjectKey> reached;
        std::set<ObjectKey> seen;
        std::vector<ObjectKey> pending{start};
        while (!pending.empty())
        {
            const ObjectKey key = pending.back();
            pending.pop_back();
            const auto found = m_Pointers.find(key);
            // Targets that no file holds are skipped, and so are objects already reached, which
            // ends cycles. An object may wait on the stack several times; the first time it is
            // popped decides its place.
            if (found == m_Pointers.end() || !seen.insert(key).second)
                continue;
            reached.push_back(key);
            // Pushed in reverse so that the first pointer is popped first. With A pointing to B
            // and C, and B to D, the result is A, B, D, C.
            pending.insert(pending.end(), found->second.rbegin(), found->second.rend());
        }
        return reached;
    }

private:
    // Bundle file names, indexed by the first half of an ObjectKey.
    std::vector<std::string> m_FileNames;
    // For each file, the path names of its externals; a pointer's file ID minus one is the index.
    std::vector<std::vector<std::string>> m_Externals;
    // The bundle objects each object points to, in field order with repeats kept. Its keys double
    // as the set of known objects.
    std::map<ObjectKey, std::vector<ObjectKey>> m_Pointers;
};

// Called with 0 and 0 it gives the null pointer.
Json PointerJson(std::int32_t fileID, std::int32_t pathID)
{
    return Json{{"m_FileID", fileID}, {"m_PathID", pathID}};
}

// One named asset, or the main asset. The asset key identifies the object in the graph, while the
// pointer is the JSON form as seen from the first file. Its preload range covers preloadSize
// entries of the shared table from preloadIndex on, and stays 0 and 0 when no range is computed.
struct BundleEntry
{
    std::string name;
    ObjectKey asset;
    Json pointer;
    std::int32_t preloadIndex = 0;
    std::int32_t preloadSize = 0;
};

Json AssetInfoJson(const BundleEntry& entry)
{
    return Json{{"preloadIndex", entry.preloadIndex}, {"preloadSize", entry.preloadSize}, {"asset", entry.pointer}};
}

// The values of the directory object in the chosen layout, with its tree.
bool EncodeDirectory(int version, const std::string& name, const Json& preloadTable,
                     const std::vector<BundleEntry>& entries, const BundleEntry* mainAsset, TypeTree& tree,
                     Bytes& native, std::string& error)
{
    Json container = Json::array();
    Json values;
    // The first layout has no preload table, so the one passed in goes unused here and a container
    // entry holds the bare pointer.
    if (version == 1)
    {
        // The tree is built from this layout type and not from the class's defaults, so the values
        // are spelled out in full, with a null pointer when there is no main asset.
        AssetBundleFirstLayout layout;
        BuildTypeTreeOfValue(layout, tree);
        for (const BundleEntry& entry : entries)
            container.push_back(Json{{"first", entry.name}, {"second", entry.pointer}});
        values = Json{{"m_Name", name},
                      {"m_Container", Json{{"Array", container}}},
                      {"m_MainAsset", mainAsset != nullptr ? mainAsset->pointer : PointerJson(0, 0)}};
    }
    else
    {
        // Starts from the class's default values and replaces the members the bundle determines;
        // the rest, including the main asset when none is given, keep their defaults.
        if (!DefaultsOfClass(AssetBundle::kClassID, tree, values, error))
            return false;
        for (const BundleEntry& entry : entries)
            container.push_back(Json{{"first", entry.name}, {"second", AssetInfoJson(entry)}});
        values["m_Name"] = name;
        values["m_PreloadTable"]["Array"] = preloadTable;
        values["m_Container"]["Array"] = container;
        if (mainAsset != nullptr)
            values["m_MainAsset"] = AssetInfoJson(*mainAsset);
    }
    return EncodeStoredValues(tree, values, native, error);
}

// The name becomes a file directly in the data folder. A name such as "a/b" or ".." would point
// elsewhere, and an embedded zero byte would cut the path short in C file calls.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Does the whole conversion and may throw JSON exceptions for values of the wrong type, so it is
// called through WriteAssetBundleFilesFromJson. The files are meaningful only when it returns
// true: a failure can leave them untouched or partly filled.
bool WriteBundleFiles(const Json& description, std::vector<WebStreamFileSource>& files, std::string& error,
                      ScriptComponentDefaults* scripts)
{
    if (!description.is_object() || !description.contains("files") || !description["files"].is_object() ||
        description["files"].empty())
    {
        error = "a bundle description holds its \"files\"";
        return false;
    }
    if (!description.contains("assetBundle") || !description["assetBundle"].is_object())
    {
        error = "a bundle description holds \"assetBundle\"";
        return false;
    }
    const Json& fileDescriptions = description["files"];
    const Json& bundle = description["assetBundle"];
    // value() falls back to its default only when the key is absent; a present value of another
    // type throws.
    const std::string bundleName = bundle.value("name", "");
    const std::int32_t bundlePathID = bundle.value("pathID", 1);
    const int version = bundle.value("version", AssetBundle::kClassVersion);
    if (version != 1 && version != AssetBundle::kClassVersion)
    {
        error = "\"version\" is 1 or 2";
        return false;
    }

    // The ordered JSON type keeps the described order, so names[0] is the first file described,
    // the one that receives the directory object.
    std::vector<std::string> names;
    for (auto it = fileDescriptions.begin(); it != fileDescriptions.end(); ++it)
        names.push_back(it.key());
    BundleGraph graph(names);
    std::vector<std::unique_ptr<SerializedFileWriter>> writers;
    // Copy of the first file's externals, extended alongside its writer so that file IDs can be
    // looked up before anything is written.
    std::vector<ExternalReference> firstExternals;
    for (std::size_t file = 0; file < names.size(); ++file)
    {
        const Json& fileDescription = fileDescriptions[names[file]];
        SerializedFileWriterSettings settings;
        if (!SerializedFileSettingsFromJson(fileDescription, settings, error))
        {
            error = names[file] + ": " + error;
            return false;
        }
        writers.push_back(std::make_unique<SerializedFileWriter>(settings));
        if (!AddJsonDescription(fileDescription, *writers.back(), error, scripts))
        {
            error = names[file] + ": " + error;
            return false;
        }
        // The pointers are found in a native copy with type trees, whatever the file's form.
        SerializedFileWriterSettings analysed = settings;
        // AddFile decodes through type trees, so the copy has them even when the real file is
        // described without. The writer kept above still uses the described settings.
        analysed.typeTrees = true;
        analysed.bigEndian = false;
        SerializedFileWriter copy(analysed);
        SerializedFileImage image;
        if (!AddJsonDescription(fileDescription, copy, error, scripts) || !copy.BuildImage(image, error) ||
            !graph.AddFile(file, image, error))
        {
            error = names[file] + ": " + error;
            return false;
        }
        if (file == 0)
        {
            // Taken from the built image, so the list holds the externals as the file's writer
            // numbers them.
            firstExternals = image.externals;
            for (const SerializedObjectImage& object : image.objects)
            {
                // The directory object is added under this path ID later. Path IDs are per file,
                // so with the default of 1 an object 1 clashes in the first file but not in the
                // others.
                if (object.pathID == bundlePathID)
                {
                    error = names[0] + ": object " + std::to_string(bundlePathID) + " is the bundle's own";
                    return false;
                }
            }
        }
    }
    // Only the first file matters here, because it holds the directory object. Leaving out
    // "typeTrees" counts as true.
    if (version == 1 && !fileDescriptions[names[0]].value("typeTrees", true))
    {
        error = "a bundle of version 1 needs type trees in its first file";
        return false;
    }

    // Objects as the first file points to them; other files of the bundle become
    // external references of it when they are not yet.
    const auto pointerFromFirstFile = [&](const ObjectKey& key) {
        // An object of the first file itself needs no external and gets file ID 0.
        if (key.first == 0)
            return PointerJson(0, key.second);
        // Reuses an external already listed under that name: a match at index 0 gives file ID 1.
        for (std::size_t i = 0; i < firstExternals.size(); ++i)
        {
            if (firstExternals[i].pathName == names[key.first])
                return PointerJson(static_cast<std::int32_t>(i + 1), key.second);
        }
        // The local list and the writer must grow together. The next object of the same file is
        // found by the loop above at i + 1, which has to equal the ID the writer returned here.
        ExternalReference reference;
        reference.pathName = names[key.first];
        firstExternals.push_back(reference);
        return PointerJson(writers[0]->AddExternalReference(reference), key.second);
    };
    // Checks that a described pointer, read from the first file's view, leads to an existing
    // object of the bundle, and fills the entry's key and pointer. The shape is tested first
    // because the ID lookups depend on it, and Holds comes last because it needs the resolved key.
    const auto assetOf = [&](const Json& pointer, const std::string& what, BundleEntry& entry) {
        if (!IsPointer(pointer) ||
            !graph.Resolve(0, pointer["m_FileID"].get<std::int32_t>(), pointer["m_PathID"].get<std::int32_t>(),
                           entry.asset) ||
            !graph.Holds(entry.asset))
        {
            error = what + ": " + pointer.dump() + " is no object of the bundle's files";
            return false;
        }
        entry.pointer = pointer;
        return true;
    };

    std::vector<BundleEntry> entries;
    for (const Json& asset : bundle.value("assets", Json::array()))
    {
        BundleEntry entry;
        if (!asset.is_object() || !asset.contains("name") || !asset["name"].is_string())
        {
            error = "an asset of the bundle needs a \"name\": " + asset.dump();
            return false;
        }
        // Lower-cased before the sort, so the order is that of the stored names.
        entry.name = ToLower(asset["name"].get<std::string>());
        // An absent "asset" becomes null, which is no pointer, and so ends in the same error.
        if (!assetOf(asset.value("asset", Json()), "asset \"" + entry.name + "\"", entry))
            return false;
        entries.push_back(std::move(entry));
    }
    // Stored in name order; assets of one name keep the order given.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BundleEntry& a, const BundleEntry& b) { return a.name < b.name; });

    Json preloadTable = Json::array();
    // Appends everything the asset reaches to the shared table and notes the range. With 3 entries
    // in the table and 2 objects reached, the index is 3 and the size 2. Objects shared by assets
    // are repeated in each range. As a side effect the first file may gain external references.
    const auto appendRange = [&](BundleEntry& entry) {
        entry.preloadIndex = static_cast<std::int32_t>(preloadTable.size());
        for (const ObjectKey& key : graph.Reach(entry.asset))
            preloadTable.push_back(pointerFromFirstFile(key));
        entry.preloadSize = static_cast<std::int32_t>(preloadTable.size()) - entry.preloadIndex;
    };
    // Runs after the sort, so the ranges lie in the table in name order.
    if (version != 1)
    {
        for (BundleEntry& entry : entries)
            appendRange(entry);
    }
    BundleEntry mainAsset;
    const bool hasMainAsset = bundle.contains("mainAsset");
    if (hasMainAsset)
    {
        if (!assetOf(bundle["mainAsset"], "the main asset", mainAsset))
            return false;
        // Compares graph keys and not the JSON pointers, so the same object is recognised however
        // it was reached. Its range is reused instead of being appended a second time.
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const BundleEntry& entry) { return entry.asset == mainAsset.asset; });
        if (same != entries.end())
        {
            mainAsset.preloadIndex = same->preloadIndex;
            mainAsset.preloadSize = same->preloadSize;
        }
        else if (version != 1)
            appendRange(mainAsset);
    }

    TypeTree tree;
    Bytes native;
    if (!EncodeDirectory(version, bundleName, preloadTable, entries, hasMainAsset ? &mainAsset : nullptr, tree, native,
                         error))
        return false;
    // Comes after the path ID check above and before the first file is written, so that the
    // directory is part of its bytes.
    writers[0]->AddObjectData(bundlePathID, static_cast<std::int16_t>(AssetBundle::kClassID), tree, std::move(native));

    // The caller's list is left alone until the directory has been encoded.
    files.clear();
    for (std::size_t file = 0; file < names.size(); ++file)
    {
        Bytes bytes;
        // Done for all files only now, when the first writer has its last external reference and
        // the directory object.
        if (!writers[file]->WriteToBytes(bytes, error))
        {
            error = names[file] + ": " + error;
            return false;
        }
        files.push_back(WebStreamFileSource{names[file], std::string(bytes.begin(), bytes.end())});
    }
    return true;
}
} // namespace

// Turns JSON exceptions from anywhere in the conversion into an ordinary false with the
// exception's text.
bool WriteAssetBundleFilesFromJson(const Json& description, std::vector<WebStreamFileSource>& files,
                                   std::string& error, ScriptComponentDefaults* scripts)
{
    // A value of the wrong JSON type ("pathID": "one") is an error, not a crash.
    try
    {
        return WriteBundleFiles(description, files, error, scripts);
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
}

bool WriteAssetBundleStreamFromJson(const Json& description, std::string& stream, std::string& error,
                                    ScriptComponentDefaults* scripts)
{
    std::vector<WebStreamFileSource> files;
    if (!WriteAssetBundleFilesFromJson(description, files, error, scripts))
        return false;
    stream = WriteWebStream(files);
    // A successful conversion yields at least one file, so an empty stream can only stand for a
    // failure.
    if (stream.empty())
    {
        error = "the stream's compression failed";
        return false;
    }
    return true;
}

// A description without "bundles" succeeds and adds nothing. When a bundle fails, those before it
// have already been added to the folder writer, so a caller should not write the folder after
// false.
bool AssetBundlesOfDataFolder(const Json& folderDescription, DataFolderWriter& folderWriter, std::string& error,
                              ScriptComponentDefaults* scripts)
{
    if (!folderDescription.is_object() || !folderDescription.contains("bundles"))
        return true;
    const Json& bundles = folderDescription["bundles"];
    if (!bundles.is_object())
    {
        error = "\"bundles\" maps stream names to bundles";
        return false;
    }
    for (auto it = bundles.begin(); it != bundles.end(); ++it)
    {
        if (!IsPlainFileName(it.key()))
        {
            error = "bundle \"" + it.key() + "\": a stream's name is one plain file name";
            return false;
        }
        std::string stream;
        if (!WriteAssetBundleStreamFromJson(it.value(), stream, error, scripts))
        {
            error = "bundle \"" + it.key() + "\": " + error;
            return false;
        }
        folderWriter.AddRawFile(it.key(), std::move(stream));
    }
    return true;
}

// The folder is written only after every bundle has been built, so a faulty description leaves no
// half-written set of bundles.
bool WriteAssetBundlesOfDataFolder(const Json& folderDescription, const std::string& folder, std::string& error,
                                   ScriptComponentDefaults* scripts)
{
    DataFolderWriter folderWriter;
    return AssetBundlesOfDataFolder(folderDescription, folderWriter, error, scripts) &&
           folderWriter.Write(folder, error);
}

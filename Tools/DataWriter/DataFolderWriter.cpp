/*
 * Collects serialized files and raw byte files under their names, then puts them on disk as one
 * step that either completes or is undone. Each writer from AddFile gets a callback that searches
 * its sibling writers, which is how a pointer across files finds its target. Write turns every
 * serialized file into bytes in memory first, so a description error surfaces before the disk is
 * touched. It then writes the files in order, recording the folders and files it makes so that a
 * failure can remove them again.
 */
#include "Tools/DataWriter/DataFolderWriter.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace
{
// The folders of `path` that do not exist yet, outermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& path)
{
    // With only "/a" present, "/a/b/c" gives { "/a/b", "/a/b/c" }. A relative path ends at the
    // empty parent; a root is its own parent, so the check in the loop stops there.
    std::vector<std::filesystem::path> missing;
    std::error_code failure;
    for (std::filesystem::path folder = path; !folder.empty() && !std::filesystem::exists(folder, failure);
         folder = folder.parent_path())
    {
        missing.insert(missing.begin(), folder);
        if (folder == folder.parent_path())
            break;
    }
    return missing;
}

bool WriteWholeFile(const std::filesystem::path& path, const char* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out.flush());
}
} // namespace

// The callback keeps `this` and a reference to the new writer, so the DataFolderWriter must stay
// at its address. The returned reference survives later AddFile calls because the vector holds
// pointers, not the writers themselves.
SerializedFileWriter& DataFolderWriter::AddFile(const std::string& name, const SerializedFileWriterSettings& settings)
{
    m_Files.emplace_back(name, std::make_unique<SerializedFileWriter>(settings));
    SerializedFileWriter& writer = *m_Files.back().second;
    writer.SetForeignObjectResolver([this, &writer](std::int32_t instanceID, std::string& pathName, std::int32_t& pathID) {
        // m_Files is read when the callback runs, so files added later are found too. If several
        // files hold the object, the one added first wins.
        for (const auto& [otherName, other] : m_Files)
        {
            if (other.get() != &writer && other->HoldsObject(instanceID, pathID))
            {
                pathName = otherName;
                return true;
            }
        }
        return false;
    });
    return writer;
}

void DataFolderWriter::AddRawFile(const std::string& name, std::string bytes)
{
    m_RawFiles.emplace_back(name, std::move(bytes));
}

bool DataFolderWriter::Write(const std::string& folder, std::string& error)
{
    std::vector<std::pair<std::filesystem::path, std::string>> contents;
    for (const auto& [name, writer] : m_Files)
    {
        Bytes bytes;
        if (!writer->WriteToBytes(bytes, error))
        {
            error = name + ": " + error;
            return false;
        }
        // A file may live in a subfolder of the data folder ("quarn/quarn default resources").
        contents.emplace_back(std::filesystem::path(folder) / name, std::string(bytes.begin(), bytes.end()));
    }
    for (const auto& [name, bytes] : m_RawFiles)
        contents.emplace_back(std::filesystem::path(folder) / name, bytes);

    std::vector<std::filesystem::path> created;
    std::vector<std::filesystem::path> written;
    bool done = true;
    for (const auto& [path, bytes] : contents)
    {
        std::error_code failure;
        // Must come before create_directories, after which nothing would count as missing and a
        // failure could not remove the new folders.
        const std::vector<std::filesystem::path> missing = MissingFolders(path.parent_path());
        std::filesystem::create_directories(path.parent_path(), failure);
        if (failure)
        {
            error = "cannot create " + path.parent_path().string() + ": " + failure.message();
            done = false;
            break;
        }
        created.insert(created.end(), missing.begin(), missing.end());
        if (!WriteWholeFile(path, bytes.data(), bytes.size()))
        {
            error = "cannot write " + path.string();
            // The failed file may be partly written, so it joins the list to remove.
            written.push_back(path);
            done = false;
            break;
        }
        written.push_back(path);
    }
    if (done)
    {
        std::error_code failure;
        // Makes the folder even when there are no files to write.
        std::filesystem::create_directories(folder, failure);
        if (!failure)
            return true;
        error = "cannot create " + folder + ": " + failure.message();
    }
    std::error_code ignored;
    for (const std::filesystem::path& path : written)
    {
        // The file that failed may be in the way as something else (a folder of that name).
        if (std::filesystem::is_regular_file(path, ignored))
            std::filesystem::remove(path, ignored);
    }
    // Innermost folders go first, since remove takes a folder only once it is empty. One that
    // holds anything else stays.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        std::filesystem::remove(*it, ignored);
    return false;
}

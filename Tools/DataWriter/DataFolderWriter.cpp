#include "Tools/DataWriter/DataFolderWriter.h"

#include <filesystem>
#include <system_error>

SerializedFileWriter& DataFolderWriter::AddFile(const std::string& name, const SerializedFileWriterSettings& settings)
{
    m_Files.emplace_back(name, std::make_unique<SerializedFileWriter>(settings));
    SerializedFileWriter& writer = *m_Files.back().second;
    writer.SetForeignObjectResolver([this, &writer](std::int32_t instanceID, std::string& pathName, std::int32_t& pathID) {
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

bool DataFolderWriter::Write(const std::string& folder, std::string& error)
{
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure)
    {
        error = "cannot create " + folder + ": " + failure.message();
        return false;
    }
    for (const auto& [name, writer] : m_Files)
    {
        // A file may live in a subfolder of the data folder ("quarn/quarn default resources").
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path(), failure);
        if (failure)
        {
            error = "cannot create " + path.parent_path().string() + ": " + failure.message();
            return false;
        }
        if (!writer->WriteToFile(path.string(), error))
            return false;
    }
    return true;
}

#pragma once
// Writes a data folder: named serialized files side by side. A pointer from an object
// of one file to an object of another becomes an external reference by the other
// file's name.

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class DataFolderWriter
{
public:
    SerializedFileWriter& AddFile(const std::string& name,
                                  const SerializedFileWriterSettings& settings = SerializedFileWriterSettings());

    // Creates the folder (and its parents) when missing and writes every file into it.
    bool Write(const std::string& folder, std::string& error);

private:
    std::vector<std::pair<std::string, std::unique_ptr<SerializedFileWriter>>> m_Files;
};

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
    // A file of other bytes written beside the serialized files (an asset bundle's stream).
    void AddRawFile(const std::string& name, std::string bytes);

    // Creates the folder (and its parents) when missing and writes every file into it. Every
    // serialized file is made before any is written, and a failed write removes what this
    // call wrote and created: the folder holds all the files or none of them.
    bool Write(const std::string& folder, std::string& error);

private:
    std::vector<std::pair<std::string, std::unique_ptr<SerializedFileWriter>>> m_Files;
    std::vector<std::pair<std::string, std::string>> m_RawFiles;
};

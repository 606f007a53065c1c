#pragma once
// What the load benchmarks that write their own data share: a fresh folder under the
// system's temporary folder, removed with everything in it at the end; writing the data
// into it and making it the base folder the loads read from; and reading a whole file's
// bytes with pread, the rate the loads are measured against. The program stops (the
// error printed) when the folder cannot be made or written: no figure would mean anything.

#include "PlatformDependent/Win/FilePaths.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

struct ScratchDataFolder
{
    std::string folder;

    // `prefix` names the folder (a random ending makes it unique).
    explicit ScratchDataFolder(const char* prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            std::perror(pattern.c_str());
            std::abort();
        }
        folder = pattern;
    }

    ~ScratchDataFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    ScratchDataFolder(const ScratchDataFolder&) = delete;
    ScratchDataFolder& operator=(const ScratchDataFolder&) = delete;

    // Writes the writer's files into the folder and makes it the base folder; the byte size
    // of the written file of that name.
    std::int64_t Write(DataFolderWriter& writer, const std::string& file)
    {
        std::string error;
        if (!writer.Write(folder, error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(folder + "/" + file));
        SetBaseFolder(folder);
        return bytes;
    }
};

// Reads the file's first buffer.size() bytes into the buffer with pread, as many calls as
// it takes; a short file or a failed read leaves the rest as it was.
inline void PreadWholeFile(const std::string& path, std::vector<char>& buffer)
{
    const int descriptor = open(path.c_str(), O_RDONLY);
    const auto size = static_cast<std::int64_t>(buffer.size());
    std::int64_t done = 0;
    while (done < size)
    {
        const ssize_t got = pread(descriptor, buffer.data() + done, static_cast<std::size_t>(size - done), done);
        if (got <= 0)
            break;
        done += got;
    }
    close(descriptor);
}

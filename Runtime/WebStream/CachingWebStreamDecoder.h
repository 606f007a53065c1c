#pragma once
// Writes a web-data stream's decoded files straight into a staging folder of the download
// cache, one file open at a time in the order their bytes arrive, and once the whole stream
// is decoded writes the entry's "__info" and moves the folder into the URL's place in the
// named cache. A cached download never holds the whole data in memory.

#include "PlatformDependent/Win/File.h"
#include "Runtime/WebStream/WebStreamDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

class CachingManager;

class CachingWebStreamDecoder : public WebStreamDecoder
{
public:
    // Removes an older entry of the URL unless it is in use, then makes the staging folder
    // and holds its "__lock" alone until the move.
    CachingWebStreamDecoder(CachingManager& manager, const std::string& url, std::int32_t version);
    // Deletes the staging folder when it was never moved into place.
    ~CachingWebStreamDecoder() override;

    void Finish() override;
    bool WritesToCache() const override { return true; }

    const std::string& GetStagingFolder() const { return m_StagingFolder; }
    std::int64_t GetBytesWritten() const { return m_BytesWritten; }

protected:
    void OnDecodedData(std::size_t count) override;
    bool AddFile(const std::string& name, std::int64_t offset, std::int64_t end) override;

private:
    struct PendingFile
    {
        std::string name;
        std::int64_t offset;
        std::int64_t end;
    };

    bool StartFiles(std::size_t count);
    bool WriteWindow(std::int64_t position, std::size_t count);
    bool WriteInfo();
    bool MoveIntoPlace();

    File m_DataFile;
    File m_LockFile;
    std::string m_CurrentFile;
    std::string m_StagingFolder;
    std::string m_Url;
    std::int32_t m_Version;
    std::int64_t m_BytesWritten = 0;
    CachingManager& m_Manager;
    // The files in the order their bytes are decoded; the next one not yet finished.
    std::vector<PendingFile> m_Order;
    std::size_t m_Next = 0;
    bool m_Moved = false;
};

extern const char kCacheErrorNoSpace[];
extern const char kCacheErrorWriteFile[];
extern const char kCacheErrorWriteInfo[];
extern const char kCacheErrorMove[];

#pragma once
// Decompresses a web-data stream's LZMA body on the stream's decoding thread, piece by piece,
// into a fixed window that a derived decoder empties after each piece: into the download
// cache, or into the memory the bytes are kept in.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// A file of the decoded data: it occupies [offset, end) of the decompressed bytes.
struct WebStreamFile
{
    std::int64_t offset = 0;
    std::int64_t end = 0;
};

typedef std::map<std::string, WebStreamFile> WebStreamFileMap;

class WebStreamDecoder
{
public:
    static constexpr std::size_t kWindowSize = 0x40000;
    // Dictionaries larger than this are refused rather than allocated.
    static constexpr std::uint32_t kLargestDictionary = 64u * 1024u * 1024u;

    WebStreamDecoder();
    virtual ~WebStreamDecoder();
    WebStreamDecoder(const WebStreamDecoder&) = delete;
    WebStreamDecoder& operator=(const WebStreamDecoder&) = delete;

    // Decompresses the next compressed bytes; nothing once the decoder has an error.
    void Feed(const std::uint8_t* bytes, std::size_t count);
    // The decoded size has reached the total: frees the LZMA state and the window.
    virtual void Finish();
    // The entries complete have advanced (main thread): lists the files decoded so far where
    // the decoder reads its directory late. False, with the directory error, when it cannot.
    virtual bool UpdateFileList() { return true; }
    // True for a decoder that writes the files into the download cache instead of memory.
    virtual bool WritesToCache() const { return false; }

    // Reads the directory at the start of the decoded data; false (with the directory
    // error) when an entry runs past the bytes, has a negative offset or size, ends past the
    // total or repeats a name.
    bool ReadDirectory(const std::uint8_t* bytes, std::size_t length);

    bool HasStarted() const { return m_Started; }
    std::uint32_t GetTotal() const { return m_Total; }
    // Bytes decompressed so far; written by the decoding thread only.
    std::uint32_t GetPosition() const { return m_Position.load(); }
    // The first error; set by the decoding thread, or by the main thread reading the directory.
    bool HasError() const { return m_HasError.load(); }
    std::string GetError() const;
    const WebStreamFileMap& GetFiles() const { return m_Files; }

protected:
    // The n new bytes lie at the start of the window and belong at the current position,
    // which advances past them afterwards unless the decoder has set an error.
    virtual void OnDecodedData(std::size_t count) = 0;
    // False refuses the directory.
    virtual bool AddFile(const std::string& name, std::int64_t offset, std::int64_t end) = 0;

    void SetError(const char* text);
    const std::uint8_t* Window() const { return m_Window; }

    WebStreamFileMap m_Files;

private:
    bool Start(const std::uint8_t*& bytes, std::size_t& count);
    void FreeDecoder();

    bool m_Started = false;
    bool m_Ended = false;
    void* m_Lzma = nullptr;
    std::uint32_t m_Total = 0;
    std::atomic<std::uint32_t> m_Position{0};
    std::uint8_t* m_Window = nullptr;
    mutable std::mutex m_ErrorLock;
    std::atomic<bool> m_HasError{false};
    std::string m_Error;
};

extern const char kWebStreamErrorParseHeader[];
extern const char kWebStreamErrorDecodeProperties[];
extern const char kWebStreamErrorDecompression[];
extern const char kWebStreamErrorDirectory[];
extern const char kWebStreamErrorBadLength[];

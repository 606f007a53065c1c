// Reading objects from serialized files on disk: the speed of large objects against
// pread of the same bytes, and how often the open-file pool opens files when several
// files are read in turn.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The benchmark's files all start with this name, so only their opens and reads count.
const std::string kFilePrefix = "quarn-serializedfile-benchmark-";

struct SyscallCounts
{
    // Opens that went on to read: sizing a file opens and closes it without reading.
    int opens = 0;
    // Counts calls, not bytes, and includes calls that fail or reach the end of the file.
    int reads = 0;
};
// Shared by the wrappers below, which add to it, and ReadInterleaved, which resets it and takes
// differences.
SyscallCounts gCounts;
// Descriptors of the benchmark's files, and whether they have been read from yet.
std::map<int, bool> gTrackedDescriptors;
} // namespace

// The file layer's calls, counted through the linker's --wrap.
extern "C" {
// With --wrap the linker sends calls of open to __wrap_open and resolves __real_open to the
// library's function. C linkage keeps the names unmangled, as the linker matches them literally.
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int descriptor, void* buffer, size_t count);
int __real_close(int descriptor);

int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    // A caller passes the mode only along with O_CREAT; fetching an argument that was not passed
    // would be undefined behaviour.
    if (flags & O_CREAT)
    {
        va_list arguments;
        va_start(arguments, flags);
        // Fetched as int because narrower integer types are promoted when passed through an
        // ellipsis.
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int descriptor = __real_open(path, flags, mode);
    // Failed opens and other files are left out. The entry starts as false, not read yet, and the
    // assignment also resets a number that was in use before.
    if (descriptor >= 0 && std::strstr(path, kFilePrefix.c_str()) != nullptr)
        gTrackedDescriptors[descriptor] = false;
    return descriptor;
}

// Books an open at the first read of a descriptor: open, read, read, close counts one open and two
// reads, while open and close alone count nothing. The baseline's pread is not wrapped and does
// not show up here.
ssize_t __wrap_read(int descriptor, void* buffer, size_t count)
{
    auto tracked = gTrackedDescriptors.find(descriptor);
    if (tracked != gTrackedDescriptors.end())
    {
        if (!tracked->second)
            ++gCounts.opens;
        tracked->second = true;
        ++gCounts.reads;
    }
    return __real_read(descriptor, buffer, count);
}

int __wrap_close(int descriptor)
{
    // Forgotten before the real close, since the system may give the number to an unrelated file
    // as soon as it is free.
    gTrackedDescriptors.erase(descriptor);
    return __real_close(descriptor);
}
}

namespace
{
// An object whose own content is a single byte array, so that reading it is nearly all bulk
// copying and compares fairly with pread.
class BlobObject : public Object
{
    DECLARE_OBJECT_CLASS(BlobObject, Object, 9501)
    DECLARE_OBJECT_SERIALIZE()

public:
    BlobObject(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}
    std::vector<std::uint8_t> m_Data;
};

// Serves both directions. When writing, size comes from m_Data; when reading, TransferTypelessData
// replaces it with the stored size.
template <class TransferFunction>
void BlobObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::int32_t size = static_cast<std::int32_t>(m_Data.size());
    std::int64_t position = 0;
    transfer.TransferTypelessData("m_Data", size, position);
    // Has to stand between the two calls: the size is known only after the first, and the second
    // needs the memory in place.
    if (transfer.IsReading())
        m_Data.resize(static_cast<std::size_t>(size));
    transfer.TypelessDataContent(position, 0, size, m_Data.data());
}

IMPLEMENT_OBJECT_CLASS(BlobObject)
IMPLEMENT_OBJECT_SERIALIZE(BlobObject)

constexpr int kLargeObjects = 64;
// 1 048 576 bytes, so the 64 large objects hold 64 MiB together.
constexpr int kLargeObjectBytes = 1 << 20;
constexpr int kRepetitions = 5;
constexpr int kPoolObjects = 64;
constexpr int kPoolObjectBytes = 4000;

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string FilePath(const std::string& name)
{
    // The prefix is what __wrap_open looks for, and the process ID keeps runs at the same time
    // apart: process 1234 gets "quarn-serializedfile-benchmark-1234-large".
    return (std::filesystem::temp_directory_path() / (kFilePrefix + std::to_string(getpid()) + "-" + name)).string();
}

// A file of `count` blobs of `bytes` bytes each at path IDs 1 to count.
bool WriteBlobFile(const std::string& path, int count, int bytes)
{
    SerializedFileWriter writer;
    // Keeps the blobs alive until WriteToFile has run, because the writer is handed references to
    // them.
    std::vector<std::unique_ptr<BlobObject>> blobs;
    for (int i = 0; i < count; ++i)
    {
        blobs.push_back(std::make_unique<BlobObject>(&GetDefaultAllocator(), ObjectCreationMode::Unregistered));
        blobs.back()->m_Data.assign(static_cast<std::size_t>(bytes), static_cast<std::uint8_t>(i));
        writer.AddObject(*blobs.back(), i + 1);
    }
    std::string error;
    if (!writer.WriteToFile(path, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// Best of the repetitions, in MB/s, of reading every object's bytes with pread.
double PreadMegabytesPerSecond(const std::string& path, const SerializedFile& file)
{
    // An entry is somewhat larger than its blob's data, as it also stores the size; the 64 spare
    // bytes leave room for that.
    std::vector<std::uint8_t> buffer(kLargeObjectBytes + 64);
    double best = 0;
    for (int repetition = 0; repetition < kRepetitions; ++repetition)
    {
        const int descriptor = ::open(path.c_str(), O_RDONLY);
        std::int64_t total = 0;
        const Clock::time_point start = Clock::now();
        for (const ObjectEntry& entry : file.GetObjects())
        {
            const ssize_t got = ::pread(descriptor, buffer.data(), static_cast<std::size_t>(entry.byteSize), entry.byteStart);
            // A failed read returns -1 and adds nothing, so it lowers the rate instead of spoiling
            // the sum.
            total += got > 0 ? got : 0;
        }
        const double seconds = Seconds(start);
        ::close(descriptor);
        // Decimal megabytes: 67 108 864 bytes in 0.05 s are about 1342 MB/s.
        best = std::max(best, total / seconds / 1e6);
    }
    return best;
}

// Best of the repetitions, like the pread baseline, and over the same entry sizes. Creating and
// deleting each object is inside the timing. Returns 0 as soon as one object is missing or has the
// wrong size, which makes the ratio in main 0 as well.
double SerializedFileMegabytesPerSecond(SerializedFile& file)
{
    double best = 0;
    for (int repetition = 0; repetition < kRepetitions; ++repetition)
    {
        std::int64_t total = 0;
        const Clock::time_point start = Clock::now();
        for (const ObjectEntry& entry : file.GetObjects())
        {
            Object* object = nullptr;
            file.ReadObject(entry.pathID, 0, ObjectCreationMode::Unregistered, object);
            if (object == nullptr || static_cast<BlobObject*>(object)->m_Data.size() != kLargeObjectBytes)
            {
                std::fprintf(stderr, "object %d was not read\n", entry.pathID);
                return 0;
            }
            total += entry.byteSize;
            // Deleted at once, so only one large object is in memory at a time.
            DeleteObjectWithAllocator(object);
        }
        best = std::max(best, total / Seconds(start) / 1e6);
    }
    return best;
}

struct PoolFigures
{
    int files = 0;
    int opensInAll = 0;
    int opensWhileReading = 0;
    int fillsWhileReading = 0;
};

// Opens `count` files and reads their objects in turn, one object of each file at a time.
PoolFigures ReadInterleaved(int count)
{
    PoolFigures figures;
    figures.files = count;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
    {
        paths.push_back(FilePath("pool-" + std::to_string(i)));
        if (!WriteBlobFile(paths.back(), kPoolObjects, kPoolObjectBytes))
            return figures;
    }
    // Reset after the files are written, so that only the reading side is counted.
    gCounts = SyscallCounts();
    {
        // The files live in a scope of their own and are gone before their paths are removed
        // below.
        std::vector<std::unique_ptr<SerializedFile>> files;
        for (const std::string& path : paths)
        {
            files.push_back(std::make_unique<SerializedFile>());
            files.back()->InitializeRead(path, 16384, 2, true, 0);
        }
        // A snapshot that separates the opens and reads of InitializeRead from those caused by
        // reading objects.
        const SyscallCounts afterOpening = gCounts;
        // The path ID is the outer loop, so consecutive reads go to different files: object 1 of
        // each file, then object 2 of each. The other nesting would finish one file before the
        // next and not show whether files have to be reopened.
        for (int pathID = 1; pathID <= kPoolObjects; ++pathID)
        {
            for (auto& file : files)
            {
                Object* object = nullptr;
                file->ReadObject(pathID, 0, ObjectCreationMode::Unregistered, object);
                DeleteObjectWithAllocator(object);
            }
        }
        figures.opensInAll = gCounts.opens;
        figures.opensWhileReading = gCounts.opens - afterOpening.opens;
        figures.fillsWhileReading = gCounts.reads - afterOpening.reads;
    }
    for (const std::string& path : paths)
        std::filesystem::remove(path);
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, SERIALIZED_FILE_BENCHMARK_FIGURES);
    // Needed before any read, since the file has to create blobs from their stored class.
    BlobObject::RegisterClass();

    const std::string largePath = FilePath("large");
    if (!WriteBlobFile(largePath, kLargeObjects, kLargeObjectBytes))
        return 1;
    double preadRate = 0;
    double fileRate = 0;
    {
        SerializedFile file;
        if (!file.InitializeRead(largePath, 16384, 2, true, 0))
        {
            std::fprintf(stderr, "the benchmark file does not open\n");
            return 1;
        }
        // Runs first and takes the object positions from the opened file, so both measurements
        // cover the same entries.
        preadRate = PreadMegabytesPerSecond(largePath, file);
        fileRate = SerializedFileMegabytesPerSecond(file);
    }
    std::filesystem::remove(largePath);
    const double ratio = preadRate > 0 ? fileRate / preadRate : 0;
    std::printf("large objects (%d x 1 MB typeless data): %.0f MB/s, pread %.0f MB/s: %.2fx (target 0.5x)\n",
                kLargeObjects, fileRate, preadRate, ratio);

    const PoolFigures five = ReadInterleaved(5);
    const PoolFigures eight = ReadInterleaved(8);
    for (const PoolFigures& pool : {five, eight})
        std::printf("%d files read in turn: %d opens in all; while reading %d opens, %d block fills\n", pool.files,
                    pool.opensInAll, pool.opensWhileReading, pool.fillsWhileReading);

    std::ostream& figures = figureFile.Stream();
    figures << "large_objects,large_object_bytes,serialized_file_mb_s,pread_mb_s,serialized_file_over_pread,"
               "pool_files,pool_opens_in_all,pool_opens_reading,pool_fills_reading\n";
    // One row for each pool size; the large-object columns are the same in both.
    for (const PoolFigures& pool : {five, eight})
        figures << kLargeObjects << ',' << kLargeObjectBytes << ',' << fileRate << ',' << preadRate << ',' << ratio
                << ',' << pool.files << ',' << pool.opensInAll << ',' << pool.opensWhileReading << ','
                << pool.fillsWhileReading << '\n';
    figureFile.Finish();
    return 0;
}

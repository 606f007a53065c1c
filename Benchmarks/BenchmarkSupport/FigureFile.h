#pragma once
// Where a benchmark program's figures go. They are always printed; the figure file beside
// the program's sources (a tracked file) is written only when the program runs with
// --record, so an ordinary run leaves the checkout as it was. The figures are headed by the
// machine, the load on the cores the program may use and the commit (FigureHeader.h), read
// when the program starts, before it loads the machine itself; an ordinary run prints the
// header a recording would write. With --record on cores that are busy (1 busy core or more
// among them) the program refuses at once and exits with status 3, unless --force is also
// given, in which case the header says the recording was forced.
//
//   int main(int argc, char** argv)
//   {
//       FigureFile figures(argc, argv, FOLDER "/SomeBenchmark.csv"); // takes --record out
//       benchmark::Initialize(&argc, argv);
//       ...
//       std::fprintf(figures.File(), "figure,ratio\n");
//       figures.Finish();
//   }

#include "Benchmarks/BenchmarkSupport/FigureHeader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

class FigureFile
{
public:
    FigureFile(int& argc, char** argv, std::string path)
        : m_Path(std::move(path))
    {
        bool force = false;
        int kept = 1;
        for (int i = 1; i < argc; ++i)
        {
            if (std::string_view(argv[i]) == "--record")
                m_Record = true;
            else if (std::string_view(argv[i]) == "--force")
                force = true;
            else
                argv[kept++] = argv[i];
        }
        argc = kept;
        argv[argc] = nullptr;
        const RecordingCheck check = CheckRecording(std::filesystem::path(m_Path).parent_path().string(), m_Record, force);
        if (check.verdict == RecordVerdict::Refused)
            std::exit(kRecordRefusedExitStatus);
        m_Header = check.header;
        m_File = open_memstream(&m_Buffer, &m_BufferSize);
    }

    ~FigureFile()
    {
        if (m_File != nullptr)
            std::fclose(m_File);
        std::free(m_Buffer);
    }

    FigureFile(const FigureFile&) = delete;
    FigureFile& operator=(const FigureFile&) = delete;

    bool Recording() const { return m_Record; }

    // The figures written so far go to either of these; Finish puts them out in that order.
    FILE* File() { return m_File; }
    std::ostream& Stream() { return m_Stream; }

    // Prints the figures, and with --record writes them to the figure file. False when the
    // file could not be written.
    bool Finish()
    {
        std::fflush(m_File);
        const std::string text = std::string(m_Buffer != nullptr ? m_Buffer : "", m_BufferSize) + m_Stream.str();
        std::printf("\nfigures (%s):\n%s%s",
                    m_Record ? ("recorded in " + m_Path).c_str() : "not recorded, run with --record to keep them",
                    m_Header.c_str(), text.c_str());
        if (!m_Record)
            return true;
        FILE* out = std::fopen(m_Path.c_str(), "w");
        if (out == nullptr)
        {
            std::fprintf(stderr, "could not write %s\n", m_Path.c_str());
            return false;
        }
        std::fprintf(out, "%s%s", m_Header.c_str(), text.c_str());
        return std::fclose(out) == 0;
    }

private:
    std::string m_Path;
    std::string m_Header;
    bool m_Record = false;
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    FILE* m_File = nullptr;
    std::ostringstream m_Stream;
};

// serialized-dump [--values] FILE: prints a serialized file as one JSON object; exits
// non-zero, with the reason on standard error, when the file is refused or one of its
// objects cannot be decoded.
#include "Tools/SerializedDump/SerializedDump.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char kUsage[] =
    "usage: serialized-dump [--values] FILE\n"
    "Prints the serialized file FILE (its header, type trees, object table, external\n"
    "references and text) as one JSON object on standard output.\n"
    "  --values  also decode each object's values by its stored type tree\n"
    "  --help    print this text\n";

// Returns 2, so scripts can tell a wrong command line from a file that could not be dumped, which
// exits with 1.
int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "serialized-dump: %s\n%s", problem.c_str(), kUsage);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    bool withValues = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        // Takes effect as soon as it is reached, so arguments after it are not checked, but a bad
        // argument before it has already ended the run.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Options may stand before or after the file. A lone "-" has no second character, so it is
        // not an option and is taken as a file name.
        if (std::strcmp(argv[i], "--values") == 0)
            withValues = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return UsageError(std::string("unknown option \"") + argv[i] + "\"");
        else if (path == nullptr)
            path = argv[i];
        else
            return UsageError(std::string("one file at a time: \"") + path + "\" and \"" + argv[i] + "\"");
    }
    if (path == nullptr)
        return UsageError("no file given");

    nlohmann::ordered_json dump;
    std::string error;
    if (!DumpSerializedFile(path, withValues, dump, error))
    {
        std::fprintf(stderr, "serialized-dump: %s: %s\n", path, error.c_str());
        return 1;
    }
    // One tab per nesting level. By default this call throws on strings that are not valid UTF-8,
    // so the strings in the dump must be valid by now.
    const std::string text = dump.dump(1, '\t');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Buffered output may fail only when it is written out, for example on a full disk, so the
    // flush decides the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

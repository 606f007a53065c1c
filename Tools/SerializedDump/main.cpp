// serialized-dump [--values] FILE: prints a serialized file as one JSON object; exits
// non-zero, with the reason on standard error, when the file is refused or one of its
// objects cannot be decoded.
#include "Tools/SerializedDump/SerializedDump.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    bool withValues = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--values") == 0)
            withValues = true;
        else if (path == nullptr)
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (path == nullptr)
    {
        std::fprintf(stderr, "usage: serialized-dump [--values] FILE\n");
        return 2;
    }

    nlohmann::ordered_json dump;
    std::string error;
    if (!DumpSerializedFile(path, withValues, dump, error))
    {
        std::fprintf(stderr, "serialized-dump: %s: %s\n", path, error.c_str());
        return 1;
    }
    const std::string text = dump.dump(1, '\t');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

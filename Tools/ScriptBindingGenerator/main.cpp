// script-binding-generator TABLE --csharp FILE
// script-binding-generator TABLE --native FOLDER
// Writes the C# declarations of the internal calls, or the native declarations, the
// twelve binding files' registration arrays, the by-reference forms and the index of the
// table.

#include "Tools/ScriptBindingGenerator/BindingTable.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// False means the file could not be opened; an empty file gives empty text and true. Binary mode
// keeps line endings as they are.
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    return true;
}

// Replaces the whole content of the file. Its folder must exist, since std::ofstream creates none.
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so an error that shows only then, such as a full disk, is seen
    // by the test below. A failed open is caught there too.
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "script-binding-generator: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

// Exits with 0 on success, 1 when reading, parsing or writing fails, and 2 for wrong arguments.
// Output starts only after the whole table has parsed, so a faulty table leaves earlier output
// untouched.
int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[2]) != "--csharp" && std::string(argv[2]) != "--native"))
    {
        std::fprintf(stderr, "usage: script-binding-generator TABLE --csharp FILE | --native FOLDER\n");
        return 2;
    }
    const std::string tablePath = argv[1];
    std::string text;
    if (!ReadText(tablePath, text))
    {
        std::fprintf(stderr, "script-binding-generator: cannot read %s\n", tablePath.c_str());
        return 1;
    }
    binding_table::Table table;
    std::string error;
    if (!binding_table::Parse(text, table, error))
    {
        std::fprintf(stderr, "%s: %s\n", tablePath.c_str(), error.c_str());
        return 1;
    }

    const std::string output = argv[3];
    if (std::string(argv[2]) == "--csharp")
        return WriteText(output, binding_table::WriteCSharp(table)) ? 0 : 1;

    // The chain stops at the first file that fails; those already written stay.
    bool written = WriteText(output + "/ScriptBindingDeclarations.h", binding_table::WriteNativeDeclarations(table)) &&
                   WriteText(output + "/ScriptBindingTable.cpp", binding_table::WriteNativeIndex(table)) &&
                   WriteText(output + "/ScriptBindingByReference.cpp", binding_table::WriteNativeByReferenceForms(table));
    const std::vector<std::string>& families = binding_table::FamilyNames();
    // Testing written here keeps a later success from hiding a failure. Index 6, for example,
    // writes Math.cpp.
    for (std::size_t family = 0; family < families.size() && written; ++family)
        written = WriteText(output + "/" + families[family] + ".cpp",
                            binding_table::WriteNativeFamily(table, static_cast<int>(family)));
    return written ? 0 : 1;
}

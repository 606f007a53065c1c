// Writes seed files of the type-tree fuzzer: the tree of the converting reader's fuzzed
// class once per integer type name, with every integer field stored under that name, in
// the node format of each file version and both byte orders in turn.
// Usage: TypeTreeReadFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Serialize/SafeBinaryReadFuzzTarget.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"
#include "Tools/fuzz/IntegerTypeNameSeeds.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: TypeTreeReadFuzzSeeds <corpus folder>\n");
        return 2;
    }
    int index = 0;
    for (const IntegerTypeName& integer : kIntegerTypeNames)
    {
        FuzzTarget target;
        TypeTree tree;
        BuildTypeTreeOfValue(target, tree);
        integer_seeds::Retype(tree, integer);
        // The fuzzer's first byte: the file version less 2 in the low bits, the byte
        // order in the top bit.
        const int version = 2 + index % 5;
        const bool bigEndian = index % 2 == 1;
        ++index;
        Bytes input(1, static_cast<std::uint8_t>((version - 2) | (bigEndian ? 0x80 : 0)));
        WriteStoredTypeTree(tree, input, version, bigEndian);
        const std::string path = std::string(argv[1]) + "/seed-integers-as-" + IntegerSeedName(integer) + "-v" +
                                 std::to_string(version) + (bigEndian ? "-big" : "-little");
        if (!WriteBytesToFile(input, path))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

/*
 * Writes small serialized files, runs serialized-dump on them as a child process and compares its
 * exit code, error text and parsed JSON with what went in. OddSample supplies the values and
 * WriteSampleFile stores them; tests that need a damaged or unusual file change a
 * SerializedFileImage or the finished bytes before the dump. The last test also calls
 * DecodeStoredValues directly, which checks the limit on element counts without a file. Files go
 * into a TemporaryFolder local to the test, which has to outlive the dump.
 */
#include "Tests/Tools/ToolTestSupport.h"
#include "Runtime/Serialize/CacheWrap.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
typedef nlohmann::json DumpJson;

// A sample whose values are the awkward ones: NaN and infinities, bytes that are not
// UTF-8 and a NUL inside the text, typeless bytes, a pointer into another file.
SampleHandle OddSample()
{
    SampleHandle sample = MakeToolSample();
    sample->m_Flag = true;
    sample->m_Float = 0.1f;
    sample->m_Double = 0.1;
    // E2 82 starts a three-byte character that the space cuts short, and FF occurs nowhere in
    // UTF-8. The explicit length 11 counts the literal's bytes, and the NUL is appended as a
    // string of its own because a conversion from a C string would stop at it.
    sample->m_Text = std::string("caf\xC3\xA9 \xE2\x82 x\xFF", 11) + std::string(1, '\0') + "end";
    sample->m_Floats = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), -0.0f, 3.0f};
    sample->m_Pointer.SetInstanceID(4242);
    sample->m_Blob = {0x00, 0x7F, 0xAB, 0xFF, 0x10};
    sample->m_Small = -5;
    sample->m_Unsigned = 65535;
    return sample;
}

std::string WriteSampleFile(const TemporaryFolder& folder, const std::string& name,
                            const SerializedFileWriterSettings& settings, ToolSample& sample)
{
    SerializedFileWriter writer(settings);
    ExternalReference shared;
    shared.pathName = "sharedassets1.assets";
    shared.type = 2;
    // With all bits set, the value shows whether the dump prints guid words as unsigned:
    // 4294967295, not -1.
    shared.guid[0] = 0xFFFFFFFF;
    shared.guid[1] = 7;
    shared.secondPath = "library/cache";
    // Ties the sample's instance ID, 4242 in OddSample, to object 12 of the external file just
    // added. The layout test therefore finds m_FileID 1 and m_PathID 12 in the dump instead of
    // 4242.
    writer.MapExternalObject(sample.m_Pointer.GetInstanceID(), writer.AddExternalReference(shared), 12);
    writer.SetUserText("notes");
    writer.AddObject(sample, 3);
    std::string error;
    const std::string path = folder.Path(name);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(writer.WriteToFile(path, error)) << error;
    return path;
}

// Looks only at direct children and returns the first match. The node must already have a
// "children" key, since the const operator[] of the JSON library does not insert missing ones.
const DumpJson& FindChild(const DumpJson& node, const std::string& name)
{
    for (const DumpJson& child : node["children"])
    {
        if (child["name"] == name)
            return child;
    }
    // Static, so that the reference returned after a failed search stays valid once the function
    // has ended.
    static const DumpJson none;
    ADD_FAILURE() << "no child " << name;
    return none;
}

struct DumpLayout
{
    int version;
    bool bigEndian;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DumpLayout; without it a failing parameter would be shown as raw bytes.
void PrintTo(const DumpLayout& layout, std::ostream* out)
{
    *out << "version " << layout.version << (layout.bigEndian ? ", big-endian" : ", little-endian");
}

class SerializedDumpLayoutTest : public testing::TestWithParam<DumpLayout>
{
};

TEST_P(SerializedDumpLayoutTest, PrintsTheFileAndItsValues)
{
    const DumpLayout layout = GetParam();
    TemporaryFolder folder;
    SampleHandle sample = OddSample();
    // The third setting stores the type trees. The checks on types and values below depend on it;
    // with false there, "types" is empty and "values" is null.
    const DumpResult dump = RunDump(WriteSampleFile(folder, "odd", {layout.version, layout.bigEndian, true}, *sample));
    // Fatal, because after a failed run dump.json is still null and the lookups below would have
    // nothing to read.
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const DumpJson& json = dump.json;
    EXPECT_EQ(json["version"], layout.version);
    EXPECT_EQ(json["bigEndian"], layout.bigEndian);

    ASSERT_EQ(json["types"].size(), 1u);
    EXPECT_EQ(json["types"][0]["key"], ToolSample::kClassID);
    const DumpJson& root = json["types"][0]["tree"];
    EXPECT_EQ(root["type"], "ToolSample");
    EXPECT_EQ(root["name"], "Base");
    const DumpJson& flag = FindChild(root, "m_Flag");
    EXPECT_EQ(flag["byteCount"], 1);
    EXPECT_EQ(FindChild(root, "m_Blob")["isArray"], 1);
    // An equality and not a lower bound: version 2 is older, yet is expected to give the same
    // index and flags as versions 4 to 6.
    if (layout.version == 3)
    {
        EXPECT_EQ(flag["index"], -1);
        EXPECT_EQ(flag["flags"], 0);
    }
    else
    {
        EXPECT_EQ(flag["index"], 1);
        EXPECT_EQ(flag["flags"], 0x4000);
    }

    ASSERT_EQ(json["objects"].size(), 1u);
    const DumpJson& object = json["objects"][0];
    EXPECT_EQ(object["pathID"], 3);
    EXPECT_EQ(object["typeKey"], ToolSample::kClassID);
    EXPECT_EQ(object["classID"], ToolSample::kClassID);
    EXPECT_EQ(object["destroyed"], 0);
    EXPECT_EQ(object["byteStart"].get<int>() % 8, 0);

    const DumpJson& values = object["values"];
    EXPECT_EQ(values["m_Flag"], true);
    // JSON numbers come back as double, so the value is narrowed to float before the comparison;
    // 0.1f widened to double does not equal 0.1.
    EXPECT_EQ(static_cast<float>(values["m_Float"].get<double>()), 0.1f);
    // Looks at the text itself: a float printed as plain 0.1 would pass the narrowed comparison
    // above but fail here.
    EXPECT_NE(dump.output.find("0.100000001"), std::string::npos);
    EXPECT_EQ(values["m_Double"].get<double>(), 0.1);
    // Each byte that is no part of well-formed UTF-8 becomes one U+FFFD; the NUL stays.
    EXPECT_EQ(values["m_Text"], std::string("caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD x\xEF\xBF\xBD", 17) +
                                    std::string(1, '\0') + "end");
    // JSON has no literals for NaN and the infinities, so they are expected as strings. The extra
    // parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(values["m_Floats"], (DumpJson{{"Array", {"NaN", "Infinity", "-Infinity", -0.0, 3.0}}}));
    // -0.0 == 0.0 is true, so the comparison above cannot notice a lost sign.
    EXPECT_TRUE(std::signbit(values["m_Floats"]["Array"][3].get<double>()));
    EXPECT_EQ(values["m_Pointer"], (DumpJson{{"m_FileID", 1}, {"m_PathID", 12}}));
    EXPECT_EQ(values["m_Blob"], "007fabff10");
    EXPECT_EQ(values["m_Small"], -5);
    EXPECT_EQ(values["m_Unsigned"], 65535);

    ASSERT_EQ(json["externals"].size(), 1u);
    const DumpJson& shared = json["externals"][0];
    EXPECT_EQ(shared["pathName"], "sharedassets1.assets");
    // The type, the guid and the user text are expected from version 5 on, the second path only
    // from version 6. A version 5 file thus shows type 2 and "notes" but an empty secondPath, and
    // version 4 shows zeros and empty strings.
    const bool identifiers = layout.version >= 5;
    EXPECT_EQ(shared["type"], identifiers ? 2 : 0);
    EXPECT_EQ(shared["guid"], identifiers ? DumpJson({4294967295u, 7, 0, 0}) : DumpJson({0, 0, 0, 0}));
    EXPECT_EQ(shared["secondPath"], layout.version >= 6 ? "library/cache" : "");
    EXPECT_EQ(json["userText"], identifiers ? "notes" : "");
}

INSTANTIATE_TEST_SUITE_P(Versions, SerializedDumpLayoutTest,
                         testing::Values(DumpLayout{2, false}, DumpLayout{3, false}, DumpLayout{3, true},
                                         DumpLayout{4, true}, DumpLayout{5, false}, DumpLayout{6, false},
                                         DumpLayout{6, true}),
                         [](const testing::TestParamInfo<DumpLayout>& info) {
                             // The suffix becomes part of the test name, so it must be unique and
                             // without spaces or punctuation; {3, true} gives Version3BigEndian.
                             return "Version" + std::to_string(info.param.version) +
                                    (info.param.bigEndian ? "BigEndian" : "LittleEndian");
                         });

// The dump is asked for values but still succeeds without trees: the object is listed, with null
// in place of its values.
TEST(SerializedDump, ValuesAreNullWithoutStoredTrees)
{
    TemporaryFolder folder;
    SampleHandle sample = OddSample();
    const DumpResult dump = RunDump(WriteSampleFile(folder, "plain", {6, false, false}, *sample));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    EXPECT_TRUE(dump.json["types"].empty());
    EXPECT_TRUE(dump.json["objects"][0]["values"].is_null());
}

TEST(SerializedDump, TruncatedObjectCannotBeDecoded)
{
    TemporaryFolder folder;
    SampleHandle sample = OddSample();
    SerializedFileWriter writer;
    writer.AddObject(*sample, 3);
    SerializedFileImage image;
    std::string error;
    ASSERT_TRUE(writer.BuildImage(image, error)) << error;
    // Cut in the image, before the layout, so the file is laid out around the short object and the
    // failure comes from decoding object 3. The sample's double and text alone take more than 8
    // bytes, so the subtraction cannot wrap.
    image.objects[0].bytes.resize(image.objects[0].bytes.size() - 8);
    ASSERT_TRUE(WriteBytesToFile(LayOutSerializedFile(image), folder.Path("truncated")));

    const DumpResult dump = RunDump(folder.Path("truncated"));
    EXPECT_NE(dump.exitCode, 0);
    EXPECT_EQ(dump.output, "");
    EXPECT_NE(dump.errors.find("object 3 cannot be decoded"), std::string::npos) << dump.errors;
}

TEST(SerializedDump, LeavesOfOtherTypesAndUnknownSizes)
{
    TypeTree tree;
    tree.typeName = "Odd";
    tree.m_Name = "Base";
    // This reference is held across the next AddChild and used again near the end of the test, so
    // the test relies on AddChild leaving earlier children in place.
    TypeTree& opaque = tree.AddChild();
    opaque.typeName = "GUID";
    opaque.m_Name = "m_Opaque";
    opaque.byteCount = 6;
    opaque.fieldFlags = kAlignBytesFieldFlag;
    TypeTree& after = tree.AddChild();
    after.typeName = "UInt32";
    after.m_Name = "m_After";
    after.byteCount = 4;
    // Six opaque bytes, two of padding for the align flag, then 0x12345678 with its low byte
    // first. Were the padding not skipped, m_After would start at offset 6 and read 0x56780000.
    const Bytes native = {1, 2, 3, 4, 5, 6, 0, 0, 0x78, 0x56, 0x34, 0x12};

    TemporaryFolder folder;
    SerializedFileWriter writer;
    writer.AddObjectData(1, 9999, tree, native);
    std::string error;
    ASSERT_TRUE(writer.WriteToFile(folder.Path("odd"), error)) << error;
    DumpResult dump = RunDump(folder.Path("odd"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    // A leaf of a type the tool does not interpret becomes an empty object, yet its bytes are
    // still passed over to reach m_After.
    EXPECT_EQ(dump.json["objects"][0]["values"], (DumpJson{{"m_Opaque", DumpJson::object()}, {"m_After", 0x12345678}}));

    opaque.byteCount = -1;
    SerializedFileImage image;
    writer.BuildImage(image, error);
    // Replaces the tree in the image so that the file carries the byteCount of -1, whatever tree
    // the writer recorded earlier.
    image.types[0].tree = tree;
    ASSERT_TRUE(WriteBytesToFile(LayOutSerializedFile(image), folder.Path("unknown")));
    dump = RunDump(folder.Path("unknown"));
    EXPECT_NE(dump.exitCode, 0);
    EXPECT_NE(dump.errors.find("unknown size"), std::string::npos) << dump.errors;
}

TEST(SerializedDump, RefusedFilesAndMissingFiles)
{
    TemporaryFolder folder;
    SampleHandle sample = OddSample();
    const std::string path = WriteSampleFile(folder, "seven", {}, *sample);
    Bytes bytes;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // An int, because EOF must stay distinct from the byte 0xFF, which the sample contains.
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(file);
    }
    bytes[11] = 7;
    ASSERT_TRUE(WriteBytesToFile(bytes, path));
    const DumpResult refused = RunDump(path);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_NE(refused.errors.find("refused"), std::string::npos) << refused.errors;
}

TEST(SerializedDump, SaysWhatIsWrongWithItsArguments)
{
    TemporaryFolder folder;
    struct Case
    {
        std::vector<std::string> arguments;
        // 1 is expected when the path cannot be read as a file, 2 when the command line itself is
        // wrong.
        int exitCode;
        std::string error; // on standard error
    };
    const Case cases[] = {
        {{"--values", folder.Path("missing")}, 1, folder.Path("missing") + ": No such file or directory"},
        {{"--values", folder.Path()}, 1, folder.Path() + ": is a folder, not a serialized file"},
        {{}, 2, "serialized-dump: no file given\nusage: serialized-dump [--values] FILE"},
        {{"--value", "x"}, 2, "unknown option \"--value\"\nusage:"},
        {{"a", "b"}, 2, "one file at a time: \"a\" and \"b\""},
    };
    for (const Case& c : cases)
    {
        const DumpResult dump = RunDumpWith(c.arguments);
        EXPECT_EQ(dump.exitCode, c.exitCode) << c.error;
        EXPECT_EQ(dump.output, "");
        EXPECT_NE(dump.errors.find(c.error), std::string::npos) << dump.errors;
        // A missing path or a folder must not be reported as a file that is too short.
        EXPECT_EQ(dump.errors.find("shorter than a header"), std::string::npos) << dump.errors;
    }

    const DumpResult help = RunDumpWith({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.errors, "");
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(help.output.rfind("usage: serialized-dump [--values] FILE\n", 0), 0u) << help.output;
}
} // namespace

namespace
{
// An object of a vector of elements without bytes and a one-byte tail: its count and the
// tail are all its bytes.
TypeTree ZeroSizeElementsTree()
{
    TypeTree tree;
    tree.typeName = "Holder";
    tree.m_Name = "Base";
    TypeTree& vector = tree.AddChild();
    vector.typeName = "vector";
    vector.m_Name = "m_Empties";
    TypeTree& array = vector.AddChild();
    array.typeName = "Array";
    array.m_Name = "Array";
    // The array node has two children: the count, then one element that describes all the
    // elements.
    array.isArray = 1;
    TypeTree& size = array.AddChild();
    size.typeName = "SInt32";
    size.m_Name = "size";
    size.byteCount = 4;
    TypeTree& element = array.AddChild();
    element.typeName = "Empty";
    element.m_Name = "data";
    element.byteCount = 0;
    TypeTree& tail = tree.AddChild();
    tail.typeName = "UInt8";
    tail.m_Name = "m_Tail";
    tail.byteCount = 1;
    return tree;
}

// Writes the count as four bytes, low byte first, then the tail: 9 gives 09 00 00 00 5A. No
// element bytes follow the count, whatever its value.
Bytes ZeroSizeElementsBytes(std::int64_t count)
{
    Bytes bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i)));
    bytes.push_back(0x5A);
    return bytes;
}
} // namespace

// The tool reads what the engine reads: elements without bytes may outnumber the object's
// bytes, up to the engine readers' fixed maximum.
TEST(SerializedDump, ElementsWithoutBytesMeetTheEnginesMaximum)
{
    TemporaryFolder folder;
    SerializedFileWriter writer;
    // Nine elements in an object of five bytes, so a reader that limited the count by the bytes
    // left would reject it.
    writer.AddObjectData(1, 9998, ZeroSizeElementsTree(), ZeroSizeElementsBytes(9));
    std::string error;
    ASSERT_TRUE(writer.WriteToFile(folder.Path("empties"), error)) << error;
    const DumpResult dump = RunDump(folder.Path("empties"));
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const DumpJson& values = dump.json["objects"][0]["values"];
    EXPECT_EQ(values["m_Empties"]["Array"], DumpJson(std::vector<DumpJson>(9, DumpJson::object())));
    EXPECT_EQ(values["m_Tail"], 0x5A);

    struct Case
    {
        const char* what;
        std::int64_t count;
        bool accepted;
    };
    // Both sides of the limit, taken from the engine's own constant so that the test follows it if
    // it changes.
    const Case cases[] = {
        {"the maximum", BlockCacheCursor::kMaxZeroSizeElements, true},
        {"one above the maximum", BlockCacheCursor::kMaxZeroSizeElements + 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bytes bytes = ZeroSizeElementsBytes(c.count);
        nlohmann::ordered_json decoded;
        std::string why;
        const bool accepted = DecodeStoredValues(ZeroSizeElementsTree(), bytes.data(),
                                                 static_cast<std::int64_t>(bytes.size()), false, 0, decoded, why);
        EXPECT_EQ(accepted, c.accepted) << why;
        if (c.accepted)
        {
            EXPECT_EQ(decoded["m_Empties"]["Array"].size(), static_cast<std::size_t>(c.count));
            // The tail is right only if the elements before it consumed no bytes.
            EXPECT_EQ(decoded["m_Tail"], 0x5A);
        }
        else
        {
            EXPECT_NE(why.find("too many elements without bytes"), std::string::npos) << why;
        }
    }
}

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Tools/DataWriter/Reference/SceneReference.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LineOf(const std::string& text, std::size_t number)
{
    std::istringstream in(text);
    std::string line;
    for (std::size_t i = 0; i < number && std::getline(in, line); ++i)
    {
    }
    return line;
}

// The first line where the two texts differ, counted from 1; 0 when they are the same.
std::size_t FirstDifferentLine(const std::string& a, const std::string& b)
{
    std::istringstream left(a);
    std::istringstream right(b);
    std::string leftLine;
    std::string rightLine;
    for (std::size_t line = 1;; ++line)
    {
        const bool moreLeft = static_cast<bool>(std::getline(left, leftLine));
        const bool moreRight = static_cast<bool>(std::getline(right, rightLine));
        if (!moreLeft && !moreRight)
            return a == b ? 0 : line;
        if (moreLeft != moreRight || leftLine != rightLine)
            return line;
    }
}

} // namespace

// A class with a field no table gives a meaning to.
class ReferenceSample : public Object
{
    DECLARE_OBJECT_CLASS(ReferenceSample, Object, 9402)
    DECLARE_OBJECT_SERIALIZE()

public:
    ReferenceSample(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}

    float m_UnexplainedOddity = 1.0f;
};

template <class TransferFunction>
void ReferenceSample::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UnexplainedOddity, "m_UnexplainedOddity");
}

IMPLEMENT_OBJECT_CLASS(ReferenceSample)
IMPLEMENT_OBJECT_SERIALIZE(ReferenceSample)

// The page in docs/ is the one the writer makes for the classes and descriptions it accepts
// now: a class or field added to the writer without the page made again fails here.
TEST(SceneReference, CommittedPageIsTheGeneratedOne)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("scene-reference-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string page = (folder / "scene-description.md").string();
    const std::string errors = (folder / "errors.txt").string();
    const std::string command = std::string("'") + WRITE_DATA_FOLDER_PATH + "' --reference '" +
                                BUILTIN_RESOURCES_DESCRIPTION + "' '" + page + "' > /dev/null 2> '" + errors + "'";
    const int status = std::system(command.c_str());
    const std::string made = ReadText(page);
    const std::string whyNot = ReadText(errors);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << whyNot;
    const std::string committed = ReadText(SCENE_REFERENCE_PAGE);
    const std::size_t line = FirstDifferentLine(made, committed);
    EXPECT_EQ(line, 0u) << SCENE_REFERENCE_PAGE << " differs from the page the writer makes at line " << line
                        << ":\n  made:      " << LineOf(made, line) << "\n  committed: " << LineOf(committed, line)
                        << "\nmake it again with\n  " << WRITE_DATA_FOLDER_PATH << " --reference "
                        << BUILTIN_RESOURCES_DESCRIPTION << " " << SCENE_REFERENCE_PAGE;
}

// A field that no table explains keeps the page from being made, and is named.
TEST(SceneReference, FieldWithoutMeaningIsNamed)
{
    ReferenceSample::RegisterClass();
    RegisterAllClasses();
    std::string page;
    std::string error;
    EXPECT_FALSE(WriteSceneReference(nlohmann::ordered_json::object(), page, error));
    EXPECT_NE(error.find("ReferenceSample.m_UnexplainedOddity (float) has no meaning"), std::string::npos) << error;
    EXPECT_TRUE(page.empty());
}

// Each data version the engine compares the build settings' m_Version with has its row in
// the page's table of what older versions switch on.
TEST(SceneReference, EveryDataVersionTheEngineComparesWithIsListed)
{
    const std::regex comparison(R"re((VersionStringToNumber|DataIsAtLeast)\("([^"]+)"\))re");
    std::set<std::string> versions;
    for (const char* folder : {"Runtime", "PlatformDependent"})
    {
        const std::filesystem::path root = std::filesystem::path(SOURCE_FOLDER) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            const std::string text = ReadText(entry.path().string());
            for (auto match = std::sregex_iterator(text.begin(), text.end(), comparison);
                 match != std::sregex_iterator(); ++match)
                versions.insert((*match)[2].str());
        }
    }
    ASSERT_FALSE(versions.empty());
    const std::string page = ReadText(SCENE_REFERENCE_PAGE);
    for (const std::string& version : versions)
        EXPECT_NE(page.find("| `" + version + "` |"), std::string::npos)
            << "the engine compares data with version " << version
            << ", which the page's table of older versions does not list (Tools/DataWriter/Reference/"
               "ReferenceTables.cpp)";
}

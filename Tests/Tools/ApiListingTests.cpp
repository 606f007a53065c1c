// The API listing: what the tool lists of a sample assembly, line for line, what the build's
// listing of the engine assembly holds, and a run on a file that is no assembly.

#include "Tests/Tools/ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace
{
// A file that cannot be opened records a failure and yields empty text, and the test goes on. A
// fatal ASSERT would not compile here, because it returns without a value.
std::string ReadListing(const char* path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of the type's group: from its type line to the blank line after it.
std::string TypeGroup(const std::string& listing, const std::string& typeLine)
{
    // The newline on each side makes this match a whole line, not the start of a longer one. It
    // also means a group on the very first line would not be found.
    const std::size_t start = listing.find("\n" + typeLine + "\n");
    if (start == std::string::npos)
        return std::string();
    const std::size_t end = listing.find("\n\n", start + 1);
    // Starts after the leading newline and runs up to and including the first newline of the
    // blank-line pair. With start 10 and end 50 it takes 40 characters, 11 to 50. The last member
    // therefore keeps its line end, which searches for whole lines need.
    return listing.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// Compares the whole text at once, so order, indents and blank lines count as much as the words. A
// member listed twice, or one that should stay hidden, fails the test too.
TEST(ApiListing, ListsEveryVisibleTypeAndMemberOnceInItsGroup)
{
    // Types stand in name order and a nested type has its own group. Within a class come fields,
    // constructors, properties, events and methods, and enum values are written as numbers.
    const std::string expected = R"(// The public types of ListingSample.dll and their public and protected members.

public abstract class Sample.Base
    protected Base()
    protected abstract void Run()

public sealed class Sample.Derived : Base
    public Derived()
    protected override void Run()

public delegate void Sample.Handler(int code, string text)

public interface Sample.IShape
    public float Area { get; }
    public void Scale(float factor)

public enum Sample.Mode
    Auto = -1
    Off = 0
    On = 1

public struct Sample.Point
    public const float kEpsilon = 1E-05
    public float x
    public float y
    public Point(float x, float y)
    public static Point operator +(Point a, Point b)
    public static implicit operator Point(float both)

public class Sample.Shape : IEnumerable, IShape
    public static readonly int Count
    public const string kName = "shape \"one\""
    protected int m_Protected
    public Shape()
    protected Shape(int sides)
    public float Area { get; }
    public int this[int index] { get; }
    public int Sides { get; protected set; }
    public event Handler Changed
    public IEnumerator GetEnumerator()
    public static Shape Make<T>(T[] items)
    public void Scale(float factor)
    protected void Shared()
    public override string ToString()
    public virtual bool TryGet(out int value, ref Point at, params int[] rest)

public class Sample.Shape.Nested
    public Nested()

public static class Sample.Tools
    public static int Twice(int value)
)";
    EXPECT_EQ(ReadListing(API_LISTING_SAMPLE), expected);
}

TEST(ApiListing, TheBuildListsTheEngineAssemblyBesideIt)
{
    const std::string listing = ReadListing(ENGINE_API_LISTING);
    const std::string transform = TypeGroup(listing, "public class QuarnEngine.Transform : Component, IEnumerable");
    // Stops here if the type line is absent, since the searches below would all fail on empty
    // text; the start of the listing is printed to show what was there instead.
    ASSERT_FALSE(transform.empty()) << listing.substr(0, 2000);
    for (const char* line : {"    public Vector3 position { get; set; }\n",
                             "    public void Translate(Vector3 translation, Space relativeTo)\n",
                             "    public void RotateAround(Vector3 axis, float angle)\n",
                             "    public void RotateAround(Vector3 point, Vector3 axis, float angle)\n",
                             "    public IEnumerator GetEnumerator()\n"})
        EXPECT_NE(transform.find(line), std::string::npos) << line << transform;
    // Hidden members: the private by-reference externs behind the bound calls, private
    // helpers and internal members.
    for (const char* hidden : {"ref Vector3", "EulerRotation", "ChildEnumerator", "Internal_GetTransform"})
        EXPECT_EQ(transform.find(hidden), std::string::npos) << hidden;
    // Searched in the whole listing, because these names must not show up under any type.
    EXPECT_EQ(listing.find("m_CachedPtr"), std::string::npos);
    EXPECT_EQ(listing.find("Internal_Log"), std::string::npos);
    // The leading newline ties the match to the start of a line, and the two values must follow
    // the type line directly in this order.
    EXPECT_NE(listing.find("\npublic enum QuarnEngine.Space\n    World = 0\n    Self = 1\n"), std::string::npos);
    EXPECT_NE(listing.find("\npublic sealed class QuarnEngine.Debug\n"), std::string::npos);
}

TEST(ApiListing, AFileThatIsNoAssemblyFailsAndWritesNothing)
{
    TemporaryFolder folder;
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // tool starts.
    std::ofstream(folder.Path("NotAnAssembly.dll")) << "not an assembly";
    const std::string output = folder.Path("listing.txt");
    const std::string command = std::string(MONO_RUNTIME_PROGRAM) + " " + API_LISTING_TOOL + " " +
                                folder.Path("NotAnAssembly.dll") + " " + output + " 2>" + folder.Path("error.txt");
    // system() returns a wait status, not the exit code, so the checks first make sure the program
    // ended by itself and then take the code out of it.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(ReadListing(folder.Path("error.txt").c_str()).find("api-listing: cannot list"), std::string::npos);
    // Opening for reading does not create a file, so a stream that is not good shows that nothing
    // was left at the path. The same check covers the ".partial" name beside it.
    EXPECT_FALSE(std::ifstream(output).good());
    EXPECT_FALSE(std::ifstream(output + ".partial").good());
}
} // namespace

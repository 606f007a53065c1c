#pragma once
// What the tests of the worked example games share: running a game's script (or any shell
// command) with bounded waits, reading a game's description, the game log's lines, the
// numbers as the games' scripts write them, and the shell commands of the guides' pages.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

typedef nlohmann::json Json;

struct Vector
{
    double x = 0, y = 0, z = 0;
};

Vector Add(Vector a, Vector b);
Vector Scale(Vector v, double s);

// As the games' scripts write numbers: rounded to two decimals, half to even, no "-0.00".
std::string Number(double value);
// "(x, y, z)" of such numbers.
std::string Point(Vector v);

// The whole file; empty when it cannot be read.
std::string ReadText(const std::string& path);

struct ScriptRun
{
    bool ended = false;
    int exitCode = -1;
    std::string output;
    std::string why;
};

// Runs "bash <arguments...>" in `workingDirectory` (the test's own when empty) with its
// output in a file, waiting while it and the programs it starts make progress (their CPU
// time), and kills them all otherwise. Without a display; the games' preferences and crash
// reports go below `home`.
ScriptRun RunBash(const std::vector<std::string>& arguments, const std::string& outputPath, const std::string& home,
                  const std::string& workingDirectory = "");

// The lines of the output that start with one of the speakers ("Menu: "), leading blanks
// passed over: the shader scanner echoes the blanks it skips to standard output, without a
// newline.
std::vector<std::string> GameLines(const std::string& output, const std::vector<std::string>& speakers);

// The fenced blocks of a Markdown text in the given language, each as its text.
std::vector<std::string> FencedBlocks(const std::string& text, const std::string& language);

// The commands of a shell text, a line ending in a backslash joined to the next, without
// comments and blank lines.
std::vector<std::string> ShellCommands(const std::string& text);

// The commands of an example's build-and-run.sh as one types them from the repository's
// root with the default build tree: "$here" is the example's folder (`exampleFolder`, such as
// "Demo/OwnGame"), "$game" the game's folder (`gameFolder`), and "--build" is left out.
std::vector<std::string> StepsFromTheRoot(const std::string& buildAndRunScript, const std::string& exampleFolder,
                                          const std::string& gameFolder);

// Whether one of the page's fenced "sh" blocks holds exactly these commands.
bool PageShowsCommands(const std::string& page, const std::vector<std::string>& commands);

// A game's description and the look-ups the expected lines need.
class GameDescription
{
public:
    explicit GameDescription(const Json& description) : m_Description(description) {}

    const Json& File(const std::string& name) const { return m_Description.at("files").at(name); }

    // The first object of the file the test accepts.
    static const Json& Find(const Json& file, const std::string& what, const std::function<bool(const Json&)>& test);
    // The object a pointer of the same file points to.
    static const Json& Object(const Json& file, const Json& pointer);
    static const Json& OfClass(const Json& file, const std::string& className);
    // The values of the script component that runs the named script class.
    static const Json& ScriptValues(const Json& file, const std::string& scriptClass);
    static const Json& GameObject(const Json& file, const std::string& what,
                                  const std::function<bool(const Json&)>& test);
    // The transform of a game object: its first component.
    static const Json& TransformOf(const Json& file, const Json& gameObject);
    static const Json& Named(const Json& file, const std::string& name);
    // The name of the game object tagged "MainCamera" (tag 5).
    static std::string MainCameraName(const Json& file);
    // A vector of an object's values (or of the values given), `fallback` when left out.
    static Vector VectorOf(const Json& objectOrValues, const std::string& key, Vector fallback);

    const Json& Levels() const;
    // A level's name: its scene's file name without the extension.
    std::string LevelName(int index) const;

private:
    Json m_Description;
};

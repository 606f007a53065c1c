// The shell commands the README and the pages under docs/ show, in their fenced "sh" blocks,
// run from a folder that stands for a fresh checkout (every entry of the source tree linked
// into it, "build/release" and "build/test" linked to this build tree), so a renamed script,
// a wrong option or a missing file fails here rather than in a newcomer's hands.
// - Commands that are cheap with this tree run for real: making a game with
//   Tools/make-game.sh, an example's build-and-run.sh, running a game in batch mode, the
//   tools the tree holds.
// - Commands that would build a whole tree run their script's dry run ("--dry-run"), which
//   checks the options and files and builds nothing; Tools/run-tests.sh, which has none and
//   takes no options, is checked to exist, to parse and to be given no arguments.
// - "cmake --build" runs as ninja's dry run ("-- -n"), "ctest" lists the tests it would run
//   ("-N", at least one), a test program lists its cases ("--gtest_list_tests", at least
//   one), and a "cmake -S … -B …" configuration is checked for its source folder and that
//   every "-D" option is one this tree's cache knows, without configuring anything.

#include "Tests/Demo/GameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct Page
{
    std::string name;
    std::string text;
};

std::vector<Page> Pages()
{
    const fs::path source = QUARN_SOURCE_FOLDER;
    std::vector<Page> pages = {{"README.md", ReadText((source / "README.md").string())}};
    std::vector<fs::path> docs;
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "docs"))
    {
        if (entry.path().extension() == ".md")
            docs.push_back(entry.path());
    }
    std::sort(docs.begin(), docs.end());
    for (const fs::path& doc : docs)
        pages.push_back({"docs/" + doc.filename().string(), ReadText(doc.string())});
    return pages;
}

std::vector<std::string> Words(const std::string& command)
{
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

// Scripts that build a whole tree and check their options with "--dry-run".
bool HasDryRun(const std::string& script)
{
    return script == "Tools/run-demo.sh" || script == "Tools/run-benchmarks.sh" || script == "Tools/run-fuzzer.sh";
}

// The shell line that checks or runs one simple command, or a failure reason in `problem`.
std::string CheckForSimple(const std::string& command, std::string& problem)
{
    const std::vector<std::string> words = Words(command);
    if (words.empty())
        return ":";
    const std::string& first = words[0];
    if (first == "bash" && words.size() >= 2)
    {
        const std::string& script = words[1];
        if (HasDryRun(script))
            return "bash " + script + " --dry-run" + command.substr(command.find(script) + script.size());
        if (script == "Tools/run-tests.sh" || script == "Tools/install-packages.sh" ||
            StartsWith(script, "Tools/bench/"))
        {
            if (script == "Tools/run-tests.sh" && words.size() > 2)
                problem = "Tools/run-tests.sh takes no options: " + command;
            return "test -f " + script + " && bash -n " + script;
        }
        return command;
    }
    if (first == "cmake" && words.size() >= 2 && words[1] == "--build")
        return command + " -- -n >/dev/null";
    if (first == "cmake")
    {
        // A configuration: its source folder holds a CMakeLists.txt, and every option is one
        // this tree's cache knows.
        std::string check = "true";
        for (std::size_t i = 1; i < words.size(); ++i)
        {
            if (words[i] == "-S" && i + 1 < words.size())
                check += " && test -f " + words[i + 1] + "/CMakeLists.txt";
            else if (StartsWith(words[i], "-D"))
            {
                const std::string option = words[i].substr(2, words[i].find('=') - 2);
                check += " && grep -q '^" + option + ":' " + std::string(QUARN_BUILD_TREE) + "/CMakeCache.txt";
            }
            else if (StartsWith(words[i], "-") && words[i] != "-B" && words[i] != "-G" && words[i] != "-S")
                problem = "a cmake option the test does not know how to check: " + words[i];
        }
        return check;
    }
    if (first == "ctest")
        return command + " -N | grep -qE 'Total Tests: [1-9]'";
    if (StartsWith(first, "build/") && first.find("/Tests/") != std::string::npos)
        return command + " --gtest_list_tests | grep -q '^  '";
    return command;
}

// The command split at its "&&" outside quotes.
std::vector<std::string> AndParts(const std::string& command)
{
    std::vector<std::string> parts(1);
    char quote = 0;
    for (std::size_t i = 0; i < command.size(); ++i)
    {
        const char c = command[i];
        if (quote == 0 && command.compare(i, 4, " && ") == 0)
        {
            parts.emplace_back();
            i += 3;
            continue;
        }
        if (quote == 0 && (c == '\'' || c == '"'))
            quote = c;
        else if (c == quote)
            quote = 0;
        parts.back() += c;
    }
    return parts;
}

// The shell line that checks or runs the page's command: each part of an "&&" chain on its
// own, with the variables a part sets for its program ("ASAN_OPTIONS=… program") kept.
std::string CheckFor(const std::string& command, std::string& problem)
{
    std::string line;
    for (const std::string& part : AndParts(command))
    {
        std::size_t start = part.find_first_not_of(' ');
        // Leading assignments: a word with "=" before any "/" or quote.
        while (start != std::string::npos)
        {
            const std::size_t end = std::min(part.find(' ', start), part.size());
            const std::string word = part.substr(start, end - start);
            const std::size_t equals = word.find('=');
            if (equals == std::string::npos || equals == 0 || word.find_first_of("/'\"") < equals)
                break;
            start = part.find_first_not_of(' ', end);
        }
        const std::string assignments = part.substr(0, std::min(start, part.size()));
        const std::string program = start == std::string::npos ? "" : part.substr(start);
        line += (line.empty() ? "" : " && ") + assignments + CheckForSimple(program, problem);
    }
    return line;
}

// A folder that stands for a fresh checkout with its trees built: every entry of the source
// tree linked in, and both build trees linked to this one.
std::string MakeCheckout()
{
    const fs::path checkout = fs::path(DOCS_COMMANDS_RUN_FOLDER) / "checkout";
    fs::remove_all(checkout.parent_path());
    fs::create_directories(checkout / "build");
    for (const fs::directory_entry& entry : fs::directory_iterator(QUARN_SOURCE_FOLDER))
    {
        const std::string name = entry.path().filename().string();
        if (name != "build" && name != ".git")
            fs::create_directory_symlink(entry.path(), checkout / name);
    }
    fs::create_directory_symlink(QUARN_BUILD_TREE, checkout / "build" / "release");
    fs::create_directory_symlink(QUARN_BUILD_TREE, checkout / "build" / "test");
    return checkout.string();
}

TEST(DocsCommands, EveryShellBlockOfThePagesRunsOrPassesItsDryRun)
{
    const std::string checkout = MakeCheckout();
    const std::string home = std::string(DOCS_COMMANDS_RUN_FOLDER) + "/home";
    int blocks = 0;
    int commands = 0;
    for (const Page& page : Pages())
    {
        ASSERT_FALSE(page.text.empty()) << page.name;
        for (const std::string& block : FencedBlocks(page.text, "sh"))
        {
            ++blocks;
            // A block runs as one script, so a command may use what the one before it made.
            std::string script = "set -eo pipefail\n";
            for (const std::string& command : ShellCommands(block))
            {
                std::string problem;
                script += CheckFor(command, problem) + "\n";
                EXPECT_TRUE(problem.empty()) << page.name << ": " << problem;
                ++commands;
            }
            const std::string log = std::string(DOCS_COMMANDS_RUN_FOLDER) + "/block" + std::to_string(blocks) + ".log";
            const ScriptRun run = RunBash({"-c", script}, log, home, checkout);
            ASSERT_TRUE(run.ended) << page.name << ": " << run.why << "\n" << block;
            EXPECT_EQ(run.exitCode, 0) << page.name << ", the block\n"
                                       << block << "checked as\n"
                                       << script << "printed\n"
                                       << run.output;
        }
    }
    // The README's set-up commands and the guide's examples at the least.
    EXPECT_GE(blocks, 3);
    EXPECT_GE(commands, 6);
}

// How each kind of command is checked: the dry runs, the listings and the refusals.
TEST(DocsCommands, CommandsThatWouldBuildATreeAreCheckedWithoutBuilding)
{
    struct Case
    {
        const char* command;
        const char* check;
        bool refused;
    };
    const std::string cache = std::string(QUARN_BUILD_TREE) + "/CMakeCache.txt";
    const Case cases[] = {
        {"bash Tools/run-demo.sh --batchmode", "bash Tools/run-demo.sh --dry-run --batchmode", false},
        {"bash Tools/run-fuzzer.sh MeshFuzzer 60", "bash Tools/run-fuzzer.sh --dry-run MeshFuzzer 60", false},
        {"bash Tools/run-tests.sh", "test -f Tools/run-tests.sh && bash -n Tools/run-tests.sh", false},
        {"bash Tools/run-tests.sh --quick", "test -f Tools/run-tests.sh && bash -n Tools/run-tests.sh", true},
        {"cmake --build build/test --target AnimationTests",
         "cmake --build build/test --target AnimationTests -- -n >/dev/null", false},
        {"ctest --test-dir build/test -R '^AnimationTests'",
         "ctest --test-dir build/test -R '^AnimationTests' -N | grep -qE 'Total Tests: [1-9]'", false},
        {"bash Tools/make-game.sh A.json A Out", "bash Tools/make-game.sh A.json A Out", false},
        {"cmake --build build/test --target AnimationTests && ctest --test-dir build/test -R 'A && B'",
         "cmake --build build/test --target AnimationTests -- -n >/dev/null && "
         "ctest --test-dir build/test -R 'A && B' -N | grep -qE 'Total Tests: [1-9]'",
         false},
        {"ASAN_OPTIONS=detect_leaks=1 build/test/Tests/Runtime/Animation/AnimationTests",
         "ASAN_OPTIONS=detect_leaks=1 build/test/Tests/Runtime/Animation/AnimationTests --gtest_list_tests"
         " | grep -q '^  '",
         false},
    };
    for (const Case& c : cases)
    {
        std::string problem;
        EXPECT_EQ(CheckFor(c.command, problem), c.check) << c.command;
        EXPECT_EQ(!problem.empty(), c.refused) << c.command << ": " << problem;
    }
    std::string problem;
    EXPECT_EQ(CheckFor("cmake -S . -B build/x -DSANITIZE=ON", problem),
              "true && test -f ./CMakeLists.txt && grep -q '^SANITIZE:' " + cache);

    // The dry runs refuse a wrong option, a misspelt name and a missing target.
    const std::string checkout = MakeCheckout();
    const std::string home = std::string(DOCS_COMMANDS_RUN_FOLDER) + "/home";
    for (const char* wrong : {"bash Tools/run-demo.sh --batch", "bash Tools/run-benchmarks.sh UtilityBenchmark",
                              "bash Tools/run-fuzzer.sh NoSuchFuzzer 60", "bash Tools/run-fuzzer.sh MeshFuzzer",
                              "ctest --test-dir build/test -R '^NoSuchTests$'"})
    {
        const ScriptRun run = RunBash({"-c", "set -eo pipefail\n" + CheckFor(wrong, problem)},
                                      std::string(DOCS_COMMANDS_RUN_FOLDER) + "/wrong.log", home, checkout);
        ASSERT_TRUE(run.ended) << wrong << ": " << run.why;
        EXPECT_NE(run.exitCode, 0) << wrong << " passed its check:\n" << run.output;
    }
}
} // namespace

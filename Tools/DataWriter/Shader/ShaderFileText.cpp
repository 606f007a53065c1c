/*
 * Loads a shader text and expands its include lines into one string by recursion.
 * ReadShaderFileText starts ExpandFile on the outermost file; each level reads its file, puts in
 * the values given by its include line, then copies plain lines and descends into includes. All
 * levels append to the same output text and share one chain of open files, which serves both the
 * depth limit and the search for circles. The shared error string doubles as a signal between the
 * steps, so it has to be empty when the expansion begins.
 */
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace
{
using Definitions = std::map<std::string, std::string, std::less<>>;

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error)
{
    // Binary mode keeps a carriage return at the end of its line; IsBlank counts it as a blank, so
    // include lines with such ends still parse.
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read the shader file " + path;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), {});
    if (file.bad())
    {
        error = "cannot read the shader file " + path;
        return false;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

void SkipBlanks(std::string_view& text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
}

// Digits count only after the first character: LIGHT_2 is a name, 2_LIGHT is not.
bool IsNameCharacter(char c, bool first)
{
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

bool IsName(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!IsNameCharacter(name[i], i == 0))
            return false;
    return true;
}

struct IncludeLine
{
    std::string name;
    Definitions definitions;
};

// The include of a line, or nothing for any other line; a line that starts an include but
// whose definitions are malformed sets the error.
std::optional<IncludeLine> ParseIncludeLine(std::string_view line, std::string& error)
{
    SkipBlanks(line);
    constexpr std::string_view kDirective = "#include";
    if (!line.starts_with(kDirective))
        return std::nullopt;
    line.remove_prefix(kDirective.size());
    SkipBlanks(line);
    // An include without a quoted, non-empty name is not an error; the line stays in the text as
    // it stands.
    if (line.empty() || line.front() != '"')
        return std::nullopt;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close == 1)
        return std::nullopt;
    IncludeLine include;
    include.name = std::string(line.substr(1, close - 1));
    line.remove_prefix(close + 1);
    for (SkipBlanks(line); !line.empty(); SkipBlanks(line))
    {
        std::size_t end = 0;
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        const std::string_view definition = line.substr(0, end);
        line.remove_prefix(end);
        const std::size_t equals = definition.find('=');
        // Only the first equals sign divides, so A=B=C gives A the value "B=C", while "A=" is
        // refused. The npos test must come first, as the later tests use the position.
        if (equals == std::string_view::npos || !IsName(definition.substr(0, equals)) || equals + 1 == definition.size())
        {
            error = "the include of " + include.name + " has a malformed definition \"" + std::string(definition) +
                    "\" (NAME=value)";
            return std::nullopt;
        }
        // A name given twice on one line keeps its last value.
        include.definitions[std::string(definition.substr(0, equals))] = std::string(definition.substr(equals + 1));
    }
    return include;
}

// Replaces every "$(NAME)" of the text by its definition; false when a name has none.
bool ReplaceNames(std::string& text, const Definitions& definitions, const std::string& path, std::string& error)
{
    std::string result;
    std::size_t from = 0;
    // With X=1, "a$(X)b" has its mark at 1 and its closing bracket at 4: "a" and "1" are appended
    // and the search goes on at 5, leaving "b" for the final append.
    for (std::size_t at = text.find("$(", from); at != std::string::npos; at = text.find("$(", from))
    {
        const std::size_t close = text.find(')', at + 2);
        // Without a closing bracket the name runs to the end of the text; it then serves only the
        // error message.
        const std::string name = text.substr(at + 2, close == std::string::npos ? std::string::npos : close - at - 2);
        const auto found = definitions.find(name);
        if (close == std::string::npos || found == definitions.end())
        {
            error = "the included file " + path + " uses $(" + name + "), which its include line does not define";
            return false;
        }
        result.append(text, from, at - from);
        result += found->second;
        // The search goes on in the old text, so a value that itself holds "$(" is not replaced
        // again.
        from = close + 1;
    }
    result.append(text, from, std::string::npos);
    text = std::move(result);
    return true;
}

// Appends the file's text, its names replaced and its includes expanded. `chain` holds the
// files that include it, outermost first.
bool ExpandFile(const std::string& path, const Definitions& definitions, std::vector<std::string>& chain,
                std::string& text, std::string& error)
{
    std::string raw;
    if (!ReadWholeFile(path, raw, error))
        return false;
    // An empty chain marks the outermost file, which has no include line to define names: its "$("
    // stays as text. The test has to come before this file joins the chain.
    if (!chain.empty() && !ReplaceNames(raw, definitions, path, error))
        return false;
    std::error_code ignored;
    // Canonical paths let two spellings of one file, such as "a/../b" and "b", compare equal in
    // the circle test.
    chain.push_back(std::filesystem::weakly_canonical(path, ignored).string());
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::istringstream lines(raw);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::optional<IncludeLine> include = ParseIncludeLine(line, error);
        // An empty result alone does not tell a plain line from a malformed include; the error
        // does.
        if (!error.empty())
            return false;
        if (!include)
        {
            // The newline that getline removed is put back, so a last line without one gains it.
            text += line;
            text += '\n';
            continue;
        }
        const std::string included = (folder / include->name).string();
        // The chain already counts this file: with a limit of 6, the sixth open file can no longer
        // include another.
        if (static_cast<int>(chain.size()) >= kMaxShaderIncludeDepth)
        {
            error = "the shader file " + path + " includes " + included + " more than " +
                    std::to_string(kMaxShaderIncludeDepth) + " files deep";
            return false;
        }
        if (std::find(chain.begin(), chain.end(), std::filesystem::weakly_canonical(included, ignored).string()) !=
            chain.end())
        {
            error = "the shader file " + included + " includes itself (through " + path + ")";
            return false;
        }
        if (!ExpandFile(included, include->definitions, chain, text, error))
        {
            // Only the innermost level names its includer; the outer levels find the mark and pass
            // the message on unchanged.
            if (error.find("(included by") == std::string::npos)
                error += " (included by " + path + ")";
            return false;
        }
    }
    // Leaving the chain lets the same file be included again side by side; only files still open
    // count as a circle.
    chain.pop_back();
    return true;
}
} // namespace

bool ReadShaderFileText(const std::string& path, std::string& text, std::string& error)
{
    text.clear();
    // ExpandFile takes any text in the error for a failure, so a message left by the caller would
    // stop it at the first line.
    error.clear();
    std::vector<std::string> chain;
    return ExpandFile(path, Definitions(), chain, text, error);
}

#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>

namespace
{
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error)
{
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

// The quoted name of an include line, or nothing for any other line.
std::optional<std::string> IncludedName(std::string_view line)
{
    const auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    constexpr std::string_view kDirective = "#include";
    if (!line.starts_with(kDirective))
        return std::nullopt;
    line.remove_prefix(kDirective.size());
    skipBlanks();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.size() < 3 || line.front() != '"' || line.back() != '"')
        return std::nullopt;
    return std::string(line.substr(1, line.size() - 2));
}
} // namespace

bool ReadShaderFileText(const std::string& path, std::string& text, std::string& error)
{
    std::string raw;
    if (!ReadWholeFile(path, raw, error))
        return false;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    text.clear();
    std::istringstream lines(raw);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::optional<std::string> name = IncludedName(line);
        if (!name)
        {
            text += line;
            text += '\n';
            continue;
        }
        const std::string included = (folder / *name).string();
        std::string body;
        if (!ReadWholeFile(included, body, error))
        {
            error += " (included by " + path + ")";
            return false;
        }
        std::istringstream bodyLines(body);
        std::string bodyLine;
        while (std::getline(bodyLines, bodyLine))
            if (IncludedName(bodyLine))
            {
                error = "the included file " + included + " includes another file";
                return false;
            }
        text += body;
        if (!body.empty() && body.back() != '\n')
            text += '\n';
    }
    return true;
}

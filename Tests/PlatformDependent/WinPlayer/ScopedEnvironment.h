#pragma once
// Sets or removes environment variables for the lifetime of the object and puts the
// previous values back afterwards.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_Saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // A null value removes the variable.
    void Set(const std::string& name, const char* value)
    {
        if (m_Saved.find(name) == m_Saved.end())
        {
            const char* previous = std::getenv(name.c_str());
            m_Saved[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    void RemoveDisplay()
    {
        Set("DISPLAY", nullptr);
        Set("WAYLAND_DISPLAY", nullptr);
        Set("SDL_VIDEODRIVER", nullptr);
    }

private:
    std::map<std::string, std::optional<std::string>> m_Saved;
};

#pragma once
// Standard output of a piece of code; test expectations are checked outside the capture
// so that their own failure messages stay visible.

#include "Tests/TestSupport/CapturedOutput.h"

#include <string>

template <class Function>
std::string CaptureOutput(Function&& function)
{
    CapturedOutput output;
    function();
    return output.Text();
}

inline int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

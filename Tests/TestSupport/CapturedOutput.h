#pragma once
// Redirects a standard stream's file descriptor into a temporary file for the
// lifetime of the object, so tests can read exactly what was printed.

#include <cstdio>
#include <string>

class CapturedOutput
{
public:
    explicit CapturedOutput(FILE* stream = stdout);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything written to the stream since construction.
    std::string Text();

private:
    FILE* m_Stream;
    int m_Descriptor;
    int m_SavedDescriptor;
    FILE* m_File;
};

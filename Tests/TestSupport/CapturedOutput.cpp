/*
 * Points a stream's descriptor at a temporary file and later back again, flushing at each switch
 * so that buffered text lands on the right side.
 */
#include "Tests/TestSupport/CapturedOutput.h"

#include <unistd.h>

CapturedOutput::CapturedOutput(FILE* stream)
    : m_Stream(stream), m_Descriptor(fileno(stream)), m_SavedDescriptor(-1), m_File(std::tmpfile())
{
    std::fflush(m_Stream);
    m_SavedDescriptor = dup(m_Descriptor);
    dup2(fileno(m_File), m_Descriptor);
}

CapturedOutput::~CapturedOutput()
{
    // Without this flush, text still buffered would reach the real output after the descriptor is
    // restored.
    std::fflush(m_Stream);
    if (m_SavedDescriptor >= 0)
    {
        dup2(m_SavedDescriptor, m_Descriptor);
        close(m_SavedDescriptor);
    }
    std::fclose(m_File);
}

std::string CapturedOutput::Text()
{
    std::fflush(m_Stream);
    std::string text;
    // The descriptor shares this file's offset, so reading through to the end also puts later
    // output back at the end.
    std::rewind(m_File);
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), m_File)) > 0)
        text.append(buffer, count);
    return text;
}

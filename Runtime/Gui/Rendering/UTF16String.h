#pragma once
// UTF-16 text as the GUI passes it around: a view of units it does not own (a script
// string's characters), or an owned copy of exactly its length.

#include <cstdint>
#include <memory>

class UTF16String
{
public:
    UTF16String() = default;
    // A view of length units from text; null or a length of 0 or less give empty text.
    UTF16String(const std::uint16_t* text, int length)
        : m_Text(length > 0 ? text : nullptr), m_Length(text != nullptr && length > 0 ? length : 0)
    {
    }
    // An owned copy of other's units.
    UTF16String(const UTF16String& other) { CopyFrom(other); }
    UTF16String& operator=(const UTF16String& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    const std::uint16_t* GetText() const { return m_Text; }
    int GetLength() const { return m_Length; }

    bool operator==(const UTF16String& other) const
    {
        if (m_Length != other.m_Length)
            return false;
        for (int i = 0; i < m_Length; ++i)
            if (m_Text[i] != other.m_Text[i])
                return false;
        return true;
    }

private:
    void CopyFrom(const UTF16String& other)
    {
        std::unique_ptr<std::uint16_t[]> copy;
        if (other.m_Length > 0)
        {
            copy.reset(new std::uint16_t[static_cast<std::size_t>(other.m_Length)]);
            for (int i = 0; i < other.m_Length; ++i)
                copy[static_cast<std::size_t>(i)] = other.m_Text[i];
        }
        m_Owned = std::move(copy);
        m_Text = m_Owned.get();
        m_Length = other.m_Length;
    }

    const std::uint16_t* m_Text = nullptr;
    int m_Length = 0;
    std::unique_ptr<std::uint16_t[]> m_Owned;
};

#pragma once
// A shadow of a shader stage's float constant registers, so that a value already in a
// register is not uploaded again. Matrices invalidate their registers and always upload.

#include <bitset>
#include <cstring>

template <int Registers>
class D3D9ConstantCache
{
public:
    static constexpr int kRegisters = Registers;

    // True when the register already holds the value and nothing needs uploading. A
    // register beyond the cache is never held: every set uploads. A negative register
    // names none, so there is nothing to upload.
    bool SetVector(int reg, const float value[4])
    {
        if (reg < 0)
            return true;
        if (reg >= Registers)
            return false;
        if (m_Valid[reg] && std::memcmp(m_Values[reg], value, sizeof(m_Values[reg])) == 0)
            return true;
        std::memcpy(m_Values[reg], value, sizeof(m_Values[reg]));
        m_Valid[reg] = true;
        return false;
    }

    // Forgets the registers of the range (clamped to the cache) and answers that an upload
    // is needed.
    bool Invalidate(int first, int count)
    {
        for (int reg = first < 0 ? 0 : first; reg < first + count && reg < Registers; ++reg)
            m_Valid[reg] = false;
        return false;
    }

    void InvalidateAll() { m_Valid.reset(); }
    bool IsValid(int reg) const { return reg >= 0 && reg < Registers && m_Valid[reg]; }

private:
    float m_Values[Registers][4] = {};
    std::bitset<Registers> m_Valid;
};

typedef D3D9ConstantCache<256> D3D9VertexConstantCache;
typedef D3D9ConstantCache<64> D3D9PixelConstantCache;

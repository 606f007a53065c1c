#pragma once
// A display driver's four-part version a.b.c.d packed into two words, a * 65536 + b and
// c * 65536 + d, which compare as a pair.

#include <cstdint>

struct DriverVersion
{
    std::uint32_t high = 0;
    std::uint32_t low = 0;

    void Set(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
    {
        high = (std::uint32_t(a) << 16) | b;
        low = (std::uint32_t(c) << 16) | d;
    }

    friend bool operator==(const DriverVersion& x, const DriverVersion& y)
    {
        return x.high == y.high && x.low == y.low;
    }
    friend bool operator<(const DriverVersion& x, const DriverVersion& y)
    {
        return x.high < y.high || (x.high == y.high && x.low < y.low);
    }
};

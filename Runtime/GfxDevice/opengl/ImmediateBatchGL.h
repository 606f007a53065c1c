#pragma once
// The vertices of one immediate-mode block (ImmediateBegin to ImmediateEnd), collected in
// client arrays and drawn with one glDrawArrays at the block's end instead of one OpenGL
// call per attribute and vertex. Each vertex takes the attribute values current when it is
// given, as glVertex does; attributes never set in the block take OpenGL's current value,
// and after the draw OpenGL's current colour, normal and texture coordinates are the ones
// the block set last, as they would be after glEnd. Main thread only.

#include <cstdint>
#include <vector>

class ImmediateBatchGL
{
public:
    // Texture-coordinate sets the batch can carry (units 0 to 7).
    static constexpr int kMaxTexCoordSets = 8;

    // Starts a block of the OpenGL primitive mode, dropping any unfinished one.
    void Begin(unsigned int mode);
    bool IsOpen() const { return m_Open; }
    int VertexCount() const { return static_cast<int>(m_Positions.size() / 3); }

    // Outside a block these do nothing; the device sets OpenGL's current values itself.
    void Vertex(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void Normal(float x, float y, float z);
    // Sets outside 0..7 are ignored; without multitexture only set 0 exists.
    void TexCoord(int set, float x, float y, float z);

    // Draws the block's vertices (nothing when it has none), then sets OpenGL's current
    // attributes to the block's last values. The client arrays are left disabled.
    void End();

private:
    enum Attribute
    {
        kColor,
        kNormal,
        kTexCoord0,
        kAttributeCount = kTexCoord0 + kMaxTexCoordSets
    };
    // Four floats per value for every attribute; a normal uses the first three.
    struct Channel
    {
        float current[4] = {};
        std::vector<float> values;
    };

    void Set(int attribute, float x, float y, float z, float w);
    // OpenGL's current value of the attribute: what every vertex before its first
    // setting in the block takes.
    void ReadCurrentGL(int attribute, float value[4]) const;
    void PointArrayGL(int attribute) const;
    void RestoreCurrentGL(int attribute) const;

    bool m_Open = false;
    unsigned int m_Mode = 0;
    // Bit a: attribute a was set in this block and so is drawn from its array.
    std::uint32_t m_Used = 0;
    std::vector<float> m_Positions;
    Channel m_Channels[kAttributeCount];
};

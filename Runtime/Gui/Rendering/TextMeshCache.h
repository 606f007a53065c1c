#pragma once
// The immediate-mode GUI's cache of laid-out texts: one entry per (font, alignment, wrap
// width, tab width, text) with a hidden mesh of the glyph quads, the pixel position of every
// character and the text's bounds. Layout is in whole pixels with y growing downward, with
// word wrapping and each line aligned within the text's own bounds. Entries unused for more
// than 5 frames are destroyed once a frame; level loads and shutdown empty the cache.
// Lookups go through a hash of the full key, so a frame of many texts costs one hash per
// text, not a scan of every entry.

#include "Runtime/Gui/Rendering/UTF16String.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class Font;
class Mesh;
struct Vector3f;

class TextMeshCache
{
public:
    // Texts longer than this lay out their first units only: 4 vertices per unit and the
    // closing line break must fit 16-bit indices.
    static constexpr int kMaxCharacters = 16382;
    // The alignment that matches an entry of any alignment.
    static constexpr int kAnyAlignment = 9;
    // Entries not used for more frames than this are evicted.
    static constexpr int kUnusedFrames = 5;

    struct Entry
    {
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();

        // 0 to 8: column (left, centre, right) = alignment mod 3, row (upper, middle,
        // lower) = alignment div 3.
        int alignment = 0;
        // 0: no wrapping.
        float wrapWidth = 0.0f;
        float tabWidth = 0.0f;
        std::int32_t font = 0;
        Rectf bounds;
        UTF16String text;
        Mesh* mesh = nullptr;
        // The pen at every character, and at the closing line break.
        std::vector<Vector2f> characterPositions;
        int lastUsedFrame = 0;
        // Grows with every entry made: the entries' order is their order of making.
        std::uint64_t sequence = 0;

        // The font, or the built-in default font.
        Font* GetFont() const;
        // Lays the text out into the mesh, the positions and the bounds.
        void BuildMesh();
        // The pixel origin the mesh is drawn at inside the rectangle.
        Vector2f GetTextPosition(const Rectf& rect) const;
        // The pixel position of a character (the index clamped to the characters laid out).
        Vector2f GetCharacterPosition(const Rectf& rect, int index) const;
        // The character nearest a pixel point.
        int GetCharacterIndex(const Rectf& rect, const Vector2f& point) const;
        // Draws the mesh with the current pass and marks the entry used this frame.
        void Draw();
        // Marks the entry used this frame (for a caller that draws the mesh's data itself).
        void MarkUsed();

    private:
        // Shifts the vertices and positions of characters first to last by the line's
        // alignment for a line of the width.
        void AlignLine(std::vector<Vector3f>& vertices, int first, int last, float width);
    };

    TextMeshCache() = default;
    TextMeshCache(const TextMeshCache&) = delete;
    TextMeshCache& operator=(const TextMeshCache&) = delete;
    ~TextMeshCache() { Clear(); }

    // The first entry in order for the arguments (kAnyAlignment matches any alignment), marked
    // used this frame; a new entry when none matches. Never null. A null font is the default font.
    Entry* Get(const UTF16String& text, Font* font, int alignment, float wrapWidth, float tabWidth);
    // Once a frame: destroys the entries unused for more than kUnusedFrames frames, keeping
    // the others in order.
    void EvictUnused();
    // Destroys every entry.
    void Clear();

    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }

private:
    // A lookup key: a view of the text (the entry's own copy for a stored key) and the
    // other arguments, the text's hash computed once. Widths compare as numbers, except
    // that every NaN matches every other, so that each key can be found again.
    struct Key
    {
        const std::uint16_t* text = nullptr;
        int length = 0;
        std::size_t textHash = 0;
        std::int32_t font = 0;
        int alignment = 0;
        float wrapWidth = 0.0f;
        float tabWidth = 0.0f;

        bool operator==(const Key& other) const;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const;
    };
    static Key KeyOf(const Entry& entry);

    std::vector<std::unique_ptr<Entry>> m_Entries;
    std::unordered_map<Key, Entry*, KeyHash> m_Index;
    std::uint64_t m_NextSequence = 0;
};

// The player's one cache, shared by the GUI's draws and the player loop.
TextMeshCache& GetTextMeshCache();

/*
 * Lays out texts as meshes and keeps them for reuse, keyed by text, font, alignment, wrap width
 * and tab width. Get looks a key up in the index and, on a miss, has BuildMesh fill the mesh, the
 * character positions and the bounds; the position queries and Draw then work from these. The
 * entry list owns the entries while the index only points to them, so the two must change
 * together. EvictUnused drops entries by the frame of their last use, which ends the life of
 * pointers Get handed out earlier.
 */
#include "Runtime/Gui/Rendering/TextMeshCache.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Filters/Misc/Font/TextRounding.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/AllocatorReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kMeshHideFlags = 13;
constexpr std::uint16_t kSpace = 32;
constexpr std::uint16_t kTab = 9;
constexpr std::uint16_t kNewline = 10;
// Beyond any line: the far limits of the first and last characters of a line.
constexpr float kFarX = 10000.0f;

int CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    // Without a time manager every use is stamped with frame 0.
    return time != nullptr ? time->GetFrameCount() : 0;
}
} // namespace

TextMeshCache& GetTextMeshCache()
{
    // Never destroyed: its meshes cannot outlive the object system at exit. The engine's
    // clean-up empties it.
    static TextMeshCache* cache = new TextMeshCache;
    return *cache;
}

TextMeshCache::Entry::~Entry()
{
    if (mesh != nullptr)
        DestroySingleObject(mesh);
}

Font* TextMeshCache::Entry::GetFont() const
{
    // The entry keeps an instance ID and not a pointer, so a font destroyed in the meantime
    // resolves to null and the default font steps in.
    PPtr<Font> pointer;
    pointer.SetInstanceID(font);
    Font* resolved = pointer.Resolve();
    return resolved != nullptr ? resolved : GetDefaultFont();
}

namespace
{
// FNV-1a over the text's units.
std::size_t HashUnits(const std::uint16_t* text, int length)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < length; ++i)
    {
        hash ^= text[i];
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

bool SameWidth(float a, float b)
{
    // NaN must equal itself here, or a NaN width would never be found again and each Get would add
    // another entry.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The bits of a width as SameWidth compares it: one zero and one NaN.
std::uint32_t WidthBits(float width)
{
    // Equal keys must hash alike: 0 and -0 compare equal with different bits, and NaN has many bit
    // patterns, so each group is folded into one value.
    if (std::isnan(width))
        return 0x7fc00000u;
    if (width == 0.0f)
        return 0;
    std::uint32_t bits;
    std::memcpy(&bits, &width, sizeof bits);
    return bits;
}

void Mix(std::size_t& hash, std::uint64_t value)
{
    // The running hash feeds into each step, so the result depends on the order of the calls.
    hash ^= static_cast<std::size_t>(value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2));
}
} // namespace

bool TextMeshCache::Key::operator==(const Key& other) const
{
    // The text hash is no proof of equal text, so the units themselves are compared, last, after
    // the cheap fields. The lengths are known to match by then, and an empty text's pointer is not
    // read.
    return font == other.font && alignment == other.alignment && length == other.length &&
           SameWidth(wrapWidth, other.wrapWidth) && SameWidth(tabWidth, other.tabWidth) &&
           (length == 0 || std::equal(text, text + length, other.text));
}

std::size_t TextMeshCache::KeyHash::operator()(const Key& key) const
{
    std::size_t hash = key.textHash;
    Mix(hash, static_cast<std::uint32_t>(key.font));
    Mix(hash, static_cast<std::uint32_t>(key.alignment));
    Mix(hash, WidthBits(key.wrapWidth));
    Mix(hash, WidthBits(key.tabWidth));
    return hash;
}

TextMeshCache::Key TextMeshCache::KeyOf(const Entry& entry)
{
    // The key points at the entry's text, so it is good only while the entry lives.
    Key key;
    key.text = entry.text.GetText();
    key.length = entry.text.GetLength();
    key.textHash = HashUnits(key.text, key.length);
    key.font = entry.font;
    key.alignment = entry.alignment;
    key.wrapWidth = entry.wrapWidth;
    key.tabWidth = entry.tabWidth;
    return key;
}

TextMeshCache::Entry* TextMeshCache::Get(const UTF16String& text, Font* font, int alignment, float wrapWidth,
                                         float tabWidth)
{
    if (font == nullptr)
        font = GetDefaultFont();
    Key key;
    key.text = text.GetText();
    key.length = text.GetLength();
    key.textHash = HashUnits(key.text, key.length);
    key.font = font != nullptr ? font->GetInstanceID() : 0;
    key.wrapWidth = wrapWidth;
    key.tabWidth = tabWidth;

    // Each full key has at most one entry; any alignment takes the earliest made of the
    // entries that differ in alignment only.
    Entry* found = nullptr;
    // A given alignment makes a range of one candidate; kAnyAlignment tries each from 0 up, and
    // builds with alignment 0 when none is found.
    const int firstAlignment = alignment == kAnyAlignment ? 0 : alignment;
    const int lastAlignment = alignment == kAnyAlignment ? kAnyAlignment - 1 : alignment;
    for (int candidate = firstAlignment; candidate <= lastAlignment; ++candidate)
    {
        key.alignment = candidate;
        const auto match = m_Index.find(key);
        // The lowest sequence wins, so the choice does not hang on the order in which alignments
        // are tried.
        if (match != m_Index.end() && (found == nullptr || match->second->sequence < found->sequence))
            found = match->second;
    }
    if (found != nullptr)
    {
        found->lastUsedFrame = CurrentFrame();
        return found;
    }

    auto entry = std::make_unique<Entry>();
    entry->font = key.font;
    entry->text = text;
    entry->alignment = firstAlignment;
    entry->wrapWidth = wrapWidth;
    entry->tabWidth = tabWidth;
    entry->sequence = m_NextSequence++;
    entry->lastUsedFrame = CurrentFrame();
    entry->BuildMesh();
    // The key is made anew from the entry: the local one points at the caller's text and, after a
    // search for any alignment, holds the last candidate instead of the entry's alignment. The raw
    // pointer in the index stays good when the list grows, since only the unique_ptr moves.
    m_Index.emplace(KeyOf(*entry), entry.get());
    m_Entries.push_back(std::move(entry));
    return m_Entries.back().get();
}

void TextMeshCache::EvictUnused()
{
    const int frame = CurrentFrame();
    // Wider than int, so that frames far apart cannot overflow the difference.
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                   [this, frame](const std::unique_ptr<Entry>& entry) {
                                       if (static_cast<std::int64_t>(frame) - entry->lastUsedFrame <= kUnusedFrames)
                                           return false;
                                       // The index entry has to go while the entry still exists,
                                       // because its key reads the entry's text.
                                       m_Index.erase(KeyOf(*entry));
                                       return true;
                                   }),
                    m_Entries.end());
}

void TextMeshCache::Clear()
{
    // The index goes first, as its keys point into the entries.
    m_Index.clear();
    m_Entries.clear();
}

void TextMeshCache::Entry::AlignLine(std::vector<Vector3f>& vertices, int first, int last, float width)
{
    const int column = alignment % 3;
    float shift;
    if (column == 1)
        shift = RoundTextPosition(-width * 0.5f);
    else if (column == 2)
        shift = -width;
    else
        return;
    for (int i = std::max(first, 0); i <= last; ++i)
    {
        characterPositions[static_cast<std::size_t>(i)].x += shift;
        for (int corner = 0; corner < 4; ++corner)
            vertices[static_cast<std::size_t>(i * 4 + corner)].x += shift;
    }
}

void TextMeshCache::Entry::BuildMesh()
{
    // Units past the cap get neither a glyph nor a position.
    const int n = std::min(text.GetLength(), kMaxCharacters);
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(
            CreateObjectOfClass(Mesh::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
        // The entry is then left without positions, which the queries and Draw allow for.
        if (mesh == nullptr)
            return;
        mesh->SetHideFlags(kMeshHideFlags);
    }
    else
        mesh->Clear();

    // The mesh's own arrays, laid out in place: z stays 0.
    const std::size_t vertexCount = static_cast<std::size_t>(n) * 4 + 4;
    std::vector<Vector3f> vertices(vertexCount, Vector3f{0.0f, 0.0f, 0.0f});
    std::vector<Vector2f> uv(vertexCount);
    // One position before each character and one after the last, so index n is the end of the
    // text. The extra four vertices belong to the closing line break.
    characterPositions.assign(static_cast<std::size_t>(n) + 1, Vector2f());
    std::vector<std::uint16_t> indices(static_cast<std::size_t>(n) * 6);
    int indexCount = 0;

    const Font* font = GetFont();
    const float lineHeight = font != nullptr ? RoundTextPosition(font->GetLineSpacing()) : 0.0f;
    const bool wrap = wrapWidth != 0.0f;
    const bool kerning = font != nullptr && font->HasKerningPairs();
    Vector2f pen;
    // lineWidth reaches to the last glyph or tab, and pending holds the spaces since then, which
    // count only once another glyph follows. wordStart and wordStartX mark where the current word
    // begins, wordWidth sums its advances, and breakWidth is the line's width if it breaks before
    // that word.
    int lineStart = 0, wordStart = 0;
    float lineWidth = 0.0f, pending = 0.0f, wordWidth = 0.0f, wordStartX = 0.0f, breakWidth = 0.0f, maxWidth = 0.0f;
    auto putAtPen = [&](int i) {
        for (int corner = 0; corner < 4; ++corner)
            vertices[static_cast<std::size_t>(i * 4 + corner)] = Vector3f{pen.x, pen.y, 0.0f};
    };

    const std::uint16_t* units = text.GetText();
    for (int i = 0; i <= n; ++i)
    {
        // Every text ends with a line break.
        const std::uint16_t c = i < n ? units[i] : kNewline;
        characterPositions[static_cast<std::size_t>(i)] = pen;
        if (c == kSpace)
        {
            putAtPen(i);
            const float advance = font != nullptr ? font->GetCharacterAdvance(kSpace) : 0.0f;
            // Only the first space of a run sets the break width, so a line that wraps here is
            // aligned without its trailing spaces. Spaces never wrap by themselves and may reach
            // past the wrap width.
            if (pending == 0.0f)
                breakWidth = pen.x;
            pending += advance;
            wordWidth = 0.0f;
            pen.x += advance;
            wordStartX = pen.x;
            wordStart = i + 1;
        }
        else if (c == kTab)
        {
            if (pending == 0.0f)
                breakWidth = pen.x;
            pending = 0.0f;
            // A tab width of 0 or less (or NaN) has no stops: the pen stays.
            const float stop = tabWidth > 0.0f ? (std::floor(pen.x / tabWidth) + 1.0f) * tabWidth : pen.x;
            // With a tab width of 40 a pen at 50 goes to 80, and so does a pen already on the stop
            // at 40. A stop past the wrap width starts a new line instead.
            if (wrap && stop > wrapWidth)
            {
                AlignLine(vertices, lineStart, i - 1, lineWidth);
                maxWidth = std::max(maxWidth, lineWidth);
                pen.y += lineHeight;
                // The new line begins at its first tab stop. wordWidth and wordStartX can keep old
                // values, because a break in a word that starts its line sets both again.
                pen.x = lineWidth = std::max(tabWidth, 0.0f);
                lineStart = wordStart = i + 1;
                putAtPen(i);
            }
            else
            {
                // Unlike spaces, a tab counts into the line width at once, even at the end of the
                // line.
                pen.x = lineWidth = stop;
                putAtPen(i);
                wordWidth = 0.0f;
                wordStartX = pen.x;
                wordStart = i + 1;
            }
        }
        else if (c == kNewline)
        {
            putAtPen(i);
            // The range includes the break itself, so the cursor position at the line's end shifts
            // with the line.
            AlignLine(vertices, lineStart, i, lineWidth);
            pen.x = 0.0f;
            pen.y += lineHeight;
            maxWidth = std::max(maxWidth, lineWidth);
            lineWidth = 0.0f;
            pending = 0.0f;
            lineStart = wordStart = i + 1;
        }
        else
        {
            Rectf vert, texture;
            float advance = 0.0f;
            if (font != nullptr)
            {
                font->GetCharacterRectsAndAdvance(c, vert, texture, advance);
                advance = RoundTextPosition(advance);
            }
            vert = Rectf{RoundTextPosition(vert.x), RoundTextPosition(vert.y), RoundTextPosition(vert.width),
                         RoundTextPosition(vert.height)};
            float pair;
            // The first character has no predecessor to pair with, and pair is read only when the
            // font reports a value.
            if (kerning && i > 0 && font->GetKerningValue(units[i - 1], c, pair))
                pen.x += pair;
            const std::size_t b = static_cast<std::size_t>(i) * 4;
            const float left = pen.x + vert.x, right = left + vert.width;
            // Text space has y down, so the font's vertical offset and height are subtracted.
            const float top = pen.y - vert.y, bottom = top - vert.height;
            vertices[b] = {left, top, 0.0f};
            vertices[b + 1] = {right, top, 0.0f};
            vertices[b + 2] = {right, bottom, 0.0f};
            vertices[b + 3] = {left, bottom, 0.0f};
            uv[b] = {texture.x, texture.y + texture.height};
            uv[b + 1] = {texture.x + texture.width, texture.y + texture.height};
            uv[b + 2] = {texture.x + texture.width, texture.y};
            uv[b + 3] = {texture.x, texture.y};
            // Only glyphs get indices; the collapsed quads of spaces, tabs and breaks are never
            // drawn. The 16-bit cast relies on the character cap, as four vertices each leave room
            // for 16384 characters.
            WriteQuadIndices(indices.data() + indexCount, static_cast<std::uint16_t>(b));
            indexCount += 6;

            // Tested once the glyph is in place, so that it moves down with its word. Take "ab
            // cd" with glyphs 10 wide, spaces 5 and a wrap width of 35: c starts at 30 and would
            // end at 40, so the first line closes at width 20 and c moves to x 0 of the next line.
            if (wrap && pen.x + advance > wrapWidth)
            {
                // A word as long as the line breaks right before this glyph.
                if (wordStart == lineStart)
                {
                    // For "abcd" with glyphs 10 wide and a wrap width of 25, c would end at 30: ab
                    // stays with width 20, and c begins the next line.
                    wordStart = i;
                    wordStartX = breakWidth = pen.x;
                    wordWidth = 0.0f;
                }
                // Aligns only what stays. The moved glyphs are aligned when their own line ends;
                // including them here would shift them twice.
                AlignLine(vertices, lineStart, wordStart - 1, breakWidth);
                for (int moved = wordStart; moved <= i; ++moved)
                {
                    characterPositions[static_cast<std::size_t>(moved)] += Vector2f{-wordStartX, lineHeight};
                    for (int corner = 0; corner < 4; ++corner)
                    {
                        Vector3f& vertex = vertices[static_cast<std::size_t>(moved * 4 + corner)];
                        vertex.x += -wordStartX;
                        vertex.y += lineHeight;
                    }
                }
                // The line that stays ends at its last glyph before the break.
                maxWidth = std::max(maxWidth, breakWidth);
                lineStart = wordStart;
                pen.x -= wordStartX;
                // The word's width before this glyph, whose advance is added below.
                lineWidth = wordWidth;
                pen.y += lineHeight;
                wordStartX = 0.0f;
                pending = 0.0f;
            }
            wordWidth += advance;
            pen.x += advance;
            lineWidth = lineWidth + pending + advance;
            pending = 0.0f;
        }
    }

    const int column = alignment % 3;
    const float roundedWidth = RoundTextPosition(maxWidth);
    // The x matches the shift AlignLine gave the widest line, so a centred text 40 wide spans -20
    // to 20. The closing line break has already moved the pen down, so the height counts the last
    // line too, and an empty text is one line high.
    bounds = Rectf{column == 1 ? -RoundTextPosition(maxWidth * 0.5f) : column == 2 ? -roundedWidth : 0.0f, 0.0f,
                   roundedWidth, pen.y};

    mesh->SetVertices(vertices.data(), static_cast<int>(vertexCount));
    mesh->SetUV(uv.data(), static_cast<int>(vertexCount));
    mesh->SetIndices(indices.data(), indexCount, 0, Mesh::kIndicesAre16Bit);
    mesh->SetChannelsDirty(true, false);
}

Vector2f TextMeshCache::Entry::GetTextPosition(const Rectf& rect) const
{
    Vector2f position;
    if (alignment >= 0 && alignment <= 8)
    {
        // The lines already lie left of, around or right of x 0 as aligned, so x is just the
        // matching edge or centre of the rectangle. Vertically the text height is taken off: 40
        // high in a rectangle of 100, the middle row starts 30 down.
        const int column = alignment % 3, row = alignment / 3;
        const float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width * 0.5f : rect.x + rect.width;
        const float y = row == 0   ? rect.y
                        : row == 1 ? rect.y + (rect.height - bounds.height) * 0.5f
                                   : rect.y + rect.height - bounds.height;
        position = Vector2f{RoundTextPosition(x), RoundTextPosition(y)};
    }
    // Added after rounding and for alignments outside 0 to 8 too, whose base position is the
    // origin.
    if (const Font* font = GetFont())
        position += font->GetHackedOffset();
    return position;
}

Vector2f TextMeshCache::Entry::GetCharacterPosition(const Rectf& rect, int index) const
{
    const int last = static_cast<int>(characterPositions.size()) - 1;
    if (last < 0)
        return GetTextPosition(rect);
    // An index below 0 gives the start of the text, one past the end the position after the last
    // character.
    index = std::clamp(index, 0, last);
    return characterPositions[static_cast<std::size_t>(index)] + GetTextPosition(rect);
}

int TextMeshCache::Entry::GetCharacterIndex(const Rectf& rect, const Vector2f& point) const
{
    // A binary search over the positions, which run line by line downwards and from left to right
    // within a line. A line takes the points from its y up to, but not including, y plus the line
    // height.
    const Vector2f q = point - GetTextPosition(rect);
    const Font* font = GetFont();
    const float lineHeight = font != nullptr ? RoundTextPosition(font->GetLineSpacing()) : 0.0f;
    const std::vector<Vector2f>& p = characterPositions;
    const int last = static_cast<int>(p.size()) - 1;
    int low = 0, high = last;
    while (low <= high)
    {
        const int k = low + (high - low) / 2;
        const Vector2f& at = p[static_cast<std::size_t>(k)];
        if (q.y - lineHeight >= at.y)
        {
            low = k + 1;
            continue;
        }
        if (q.y < at.y)
        {
            high = k - 1;
            continue;
        }
        const Vector2f& next = p[static_cast<std::size_t>(k < last ? k + 1 : k)];
        // Each position owns the span halfway to its neighbours on the line: with positions 0, 10
        // and 20, x 14 gives 1 and x 16 gives 2. Where the neighbour is on another line, the far
        // limit stands in.
        const float rightLimit = (at.x + (next.y == at.y ? next.x : kFarX)) * 0.5f;
        if (q.x > rightLimit)
        {
            low = k + 1;
            continue;
        }
        const Vector2f& previous = p[static_cast<std::size_t>(k > 0 ? k - 1 : k)];
        const float leftLimit = (at.x + (previous.y == at.y ? previous.x : -kFarX)) * 0.5f;
        if (q.x < leftLimit)
        {
            high = k - 1;
            continue;
        }
        return k;
    }
    // Reached when no span holds the point: above the text this gives 0, below it the last
    // position. It is also 0 when there are no positions.
    return std::max(high, 0);
}

void TextMeshCache::Entry::Draw()
{
    // Sets no material itself, so the caller must have a pass active.
    if (mesh != nullptr)
        DrawMeshWithCurrentPass(*mesh, 0);
    MarkUsed();
}

void TextMeshCache::Entry::MarkUsed()
{
    // Keeps an entry that is used again without another Get from being evicted.
    lastUsedFrame = CurrentFrame();
}

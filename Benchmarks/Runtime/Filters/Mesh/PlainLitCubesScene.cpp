/*
 * Opens an OpenGL window, fills it with a grid of lit cubes and turns the time between finished
 * frames into a frame rate. The window comes first, because its constructor makes the context
 * current and resolves the buffer functions that the cubes' constructor, drawing and destructor
 * call. The state is set once per context, after which each frame is a draw, a buffer swap by the
 * caller and a call to a counter, until that counter returns false. The counters touch no OpenGL
 * state; they only read the clock when called.
 */
#include "PlainLitCubesScene.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Null until a PlainWindow has opened; a PlainLitCubes made earlier would call through a null
// pointer.
PFNGLGENBUFFERSPROC p_glGenBuffers = nullptr;
PFNGLBINDBUFFERPROC p_glBindBuffer = nullptr;
PFNGLBUFFERDATAPROC p_glBufferData = nullptr;
PFNGLDELETEBUFFERSPROC p_glDeleteBuffers = nullptr;

namespace
{
constexpr int kSide = 10;
constexpr float kSpacing = 1.5f;
constexpr int kCubes = kSide * kSide * kSide;

bool LoadFunctions()
{
    return PlainLoad(p_glGenBuffers, "glGenBuffers") && PlainLoad(p_glBindBuffer, "glBindBuffer") &&
           PlainLoad(p_glBufferData, "glBufferData") && PlainLoad(p_glDeleteBuffers, "glDeleteBuffers");
}

// Interleaved, with eight floats per vertex; Draw takes its stride and offsets from this struct,
// so a reordered member stays in step but a changed type does not.
struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// A unit cube: four vertices per face with the face's normal, two triangles per face.
void MakeCube(std::vector<Vertex>& vertices, std::vector<std::uint16_t>& indices)
{
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
    {
        // Just one component of n is non-zero, so the sum below cannot cancel out. For n = (0, 0,
        // 1), u is (1, 0, 0) and the cross product n x u gives v = (0, 1, 0).
        const float* n = normals[face];
        // Two axes across the face, chosen so that (u, v, n) is right-handed.
        const float u[3] = {n[1] + n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
        const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        // Taken before the face's corners are added, so it is 0, 4, ... 20 and turns the quad's
        // indices 0 to 3 into the cube's own.
        const auto base = static_cast<std::uint16_t>(vertices.size());
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (const auto& c : corners)
        {
            Vertex vertex{};
            for (int i = 0; i < 3; ++i)
            {
                vertex.position[i] = 0.5f * n[i] + c[0] * u[i] + c[1] * v[i];
                vertex.normal[i] = n[i];
            }
            vertex.uv[0] = c[0] + 0.5f;
            vertex.uv[1] = c[1] + 0.5f;
            vertices.push_back(vertex);
        }
        // Counter-clockwise seen from outside in these coordinates; SetUpState's mirrored z
        // reverses that on screen.
        const std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (std::uint16_t index : quad)
            indices.push_back(static_cast<std::uint16_t>(base + index));
    }
}

// The modelview matrix must already hold the camera, since GL transforms a light's position by the
// matrix current at the glLightfv call.
void SetUpLights()
{
    glEnable(GL_LIGHTING);
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f}; // half the scene's ambient
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    // The directional light turned by (50, -30, 0) degrees shines along
    // (sin yaw cos pitch, -sin pitch, cos yaw cos pitch); GL takes the world direction
    // towards the light and moves it through the current view matrix.
    const float pitch = 50.0f * 3.14159265f / 180.0f, yaw = -30.0f * 3.14159265f / 180.0f;
    // The shining direction negated, about (0.32, 0.77, -0.56); the last component 0 makes the
    // light directional, where the 1 in the points below makes them positional.
    const GLfloat towards[4] = {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch), 0};
    const GLfloat sun[4] = {0.8f, 0.8f, 0.7f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, towards);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glEnable(GL_LIGHT0);
    const GLfloat points[2][4] = {{3, 10, 3, 1}, {10, 3, 10, 1}};
    const GLfloat colours[2][4] = {{1.0f, 0.4f, 0.2f, 1}, {0.2f, 0.5f, 1.0f, 1}};
    for (int i = 0; i < 2; ++i)
    {
        const GLenum light = GL_LIGHT1 + static_cast<GLenum>(i);
        glLightfv(light, GL_POSITION, points[i]);
        glLightfv(light, GL_DIFFUSE, colours[i]);
        glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
        // Intensity falls as 1 / (1 + 0.25 d²) for a range of 10: half at distance 2, 1/26 at
        // distance 10.
        glLightf(light, GL_QUADRATIC_ATTENUATION, 25.0f / (10.0f * 10.0f));
        glEnable(light);
    }
}
} // namespace

PlainWindow::PlainWindow(bool egl)
{
    if (egl)
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return;
    }
    // Attributes count only for windows and contexts created after they are set.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("Plain lit cubes", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kPlainWidth,
                              kPlainHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    // LoadFunctions needs a current context, so it is tried only when one was made.
    if (context == nullptr || !LoadFunctions())
    {
        std::fprintf(stderr, "no OpenGL window: %s\n", SDL_GetError());
        if (context != nullptr)
            SDL_GL_DeleteContext(context);
        // Makes IsOpen false and keeps the destructor from deleting the context again.
        context = nullptr;
        return;
    }
    // With vsync on, the count would show the display's refresh rate instead of the drawing speed.
    SDL_GL_SetSwapInterval(0);
}

// Undoes the constructor in reverse; the handles are tested because it may have stopped at any
// step.
PlainWindow::~PlainWindow()
{
    if (context != nullptr)
        SDL_GL_DeleteContext(context);
    if (window != nullptr)
        SDL_DestroyWindow(window);
    SDL_Quit();
}

PlainLitCubes::PlainLitCubes()
{
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    MakeCube(vertices, indices);
    m_IndexCount = static_cast<GLsizei>(indices.size());
    // Cube c owns the pair at 2c (vertices) and 2c + 1 (indices), the layout Draw relies on. All
    // pairs get the same data, but stay separate so that every draw has to bind its own.
    m_Buffers.resize(2 * kCubes);
    p_glGenBuffers(static_cast<GLsizei>(m_Buffers.size()), m_Buffers.data());
    for (int cube = 0; cube < kCubes; ++cube)
    {
        p_glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[2 * cube]);
        p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                       GL_STATIC_DRAW);
        p_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[2 * cube + 1]);
        p_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                       indices.data(), GL_STATIC_DRAW);
    }
    const std::uint8_t whiteTexel[4] = {255, 255, 255, 255};
    glGenTextures(1, &m_Texture);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whiteTexel);
    // The default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

// The context must still be current, so declare the cubes after their PlainWindow and let them be
// destroyed first.
PlainLitCubes::~PlainLitCubes()
{
    p_glDeleteBuffers(static_cast<GLsizei>(m_Buffers.size()), m_Buffers.data());
    glDeleteTextures(1, &m_Texture);
}

void PlainLitCubes::SetUpState() const
{
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glViewport(0, 0, kPlainWidth, kPlainHeight);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);

    // A 60-degree vertical field of view at 800 x 600, near 0.3, far 1000.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Half of the 60 degrees gives top = 0.3 tan 30° = 0.173, and 4:3 makes the right edge 0.231.
    const double top = 0.3 * std::tan(3.14159265 / 6.0);
    const double aspect = static_cast<double>(kPlainWidth) / kPlainHeight;
    glFrustum(-top * aspect, top * aspect, -top, top, 0.3, 1000.0);
    // The camera at (middle, middle, -14) looking down +z; GL looks down -z, so z is mirrored.
    const float middle = (kSide - 1) * kSpacing * 0.5f;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Points are translated first and mirrored second: the grid's point (6.75, 6.75, 0) becomes
    // (0, 0, 14), then (0, 0, -14), in front of GL's camera.
    glScalef(1, 1, -1);
    glTranslatef(-middle, -middle, 14.0f);
    // The mirroring turns the cubes' outward faces clockwise; with GL's default the culling would
    // remove the wrong side.
    glFrontFace(GL_CW);
    SetUpLights();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    RestoreState();
}

// Covers only the texture, depth, culling and lighting switches; matrices, light values and vertex
// arrays are taken to be as SetUpState left them.
void PlainLitCubes::RestoreState() const
{
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    // The mask also governs glClear, so with it off Draw could not clear the depth buffer.
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
}

void PlainLitCubes::Draw() const
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int cube = 0; cube < kCubes; ++cube)
    {
        glPushMatrix();
        // The index's decimal digits are the grid position: cube 234 sits at (2, 3, 4) x 1.5 = (3,
        // 4.5, 6).
        glTranslatef(static_cast<float>(cube / (kSide * kSide)) * kSpacing,
                     static_cast<float>(cube / kSide % kSide) * kSpacing, static_cast<float>(cube % kSide) * kSpacing);
        p_glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[2 * cube]);
        p_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[2 * cube + 1]);
        // With a buffer bound these pointers are byte offsets into it. Each call captures the
        // buffer bound at that moment, so all three must be repeated after every bind.
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, position)));
        glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, normal)));
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, uv)));
        glDrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, nullptr);
        glPopMatrix();
    }
}

bool PlainFrameCounter::FrameDone()
{
    const Clock::time_point now = Clock::now();
    if (!m_Measuring)
    {
        if (now - m_Started >= std::chrono::seconds(1))
        {
            m_Measuring = true;
            // The frame that ends the warm-up marks the start and is not counted itself, so frames
            // and elapsed time cover the same intervals.
            m_MeasureStart = now;
        }
        return true;
    }
    ++m_Frames;
    const double seconds = std::chrono::duration<double>(now - m_MeasureStart).count();
    if (seconds < 5.0)
        return true;
    // Divides by the time really elapsed, as the last frame overshoots 5 s: 3006 frames in 5.01 s
    // give 600.00.
    std::printf("frames_per_second %.2f\n", m_Frames / seconds);
    std::fflush(stdout);
    return false;
}

namespace
{
constexpr double kPairedBlockSeconds = 0.5;
constexpr int kPairedBlocks = 16;
constexpr int kPairedSettlingFrames = 2;
} // namespace

void PlainPairedFrameCounter::StartBlock(Clock::time_point now)
{
    // Blocks 0 to 5 give on, off, off, on, on, off. Every four blocks hold two of each, so the
    // number of blocks should stay a multiple of four.
    m_On = (m_Block + 1) / 2 % 2 == 0;
    m_Settling = kPairedSettlingFrames;
    m_BlockFrames = 0;
    m_BlockStart = now;
}

bool PlainPairedFrameCounter::FrameDone()
{
    const Clock::time_point now = Clock::now();
    if (!m_Measuring)
    {
        if (now - m_Started >= std::chrono::seconds(1))
        {
            m_Measuring = true;
            StartBlock(now);
        }
        return true;
    }
    // The frames drawn right after a switch are left out: the block's clock starts after them.
    if (m_Settling > 0)
    {
        // With two settling frames the second one's end starts the clock and the third is the
        // first counted. Blocks that keep the previous setting settle too, so both settings are
        // treated alike.
        if (--m_Settling == 0)
            m_BlockStart = now;
        return true;
    }
    ++m_BlockFrames;
    const double seconds = std::chrono::duration<double>(now - m_BlockStart).count();
    if (seconds < kPairedBlockSeconds)
        return true;
    m_Frames[m_On ? 1 : 0] += m_BlockFrames;
    m_Seconds[m_On ? 1 : 0] += seconds;
    // The block number must advance before StartBlock, which derives the setting from it.
    if (++m_Block < kPairedBlocks)
    {
        StartBlock(now);
        return true;
    }
    std::printf("frames_per_second_with %.2f\nframes_per_second_without %.2f\n", m_Frames[1] / m_Seconds[1],
                m_Frames[0] / m_Seconds[0]);
    std::fflush(stdout);
    return false;
}

bool PlainQuitRequested()
{
    bool quit = false;
    SDL_Event event;
    // Empties the whole queue even after a quit is found; other events are dropped.
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT)
            quit = true;
    return quit;
}

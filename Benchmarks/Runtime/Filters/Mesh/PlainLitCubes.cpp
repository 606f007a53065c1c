// The lit cubes scene of Tools/bench/lit-cubes-vs-godot.sh drawn by plain OpenGL, as the
// yardstick for the player: an 800 x 600 SDL window, vsync off, 1 000 cubes of 24 vertices
// (position, normal, texture coordinate) in a 10 x 10 x 10 grid 1.5 apart, each in its own
// vertex and index buffer and drawn with one call; the fixed-function state the player's
// vertex-lit pass sets: lighting on, a white material lit by half the ambient, one
// directional and two point lights with quadratic attenuation 25 / range², a white
// texture modulating the lit colour, depth test, back faces culled. Argument "pixel" is
// accepted for the same command line as the player but changes nothing: plain fixed
// function lights at the vertices. After a 1 s warm-up it counts the frames of 5 s and
// prints "frames_per_second <value>".

#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// The entry points, resolved through SDL so that the program needs no GL import library.
#define PLAIN_GL_FUNCTIONS(X)                                                                                         \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                              \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                              \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                              \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)

#define PLAIN_GL_DECLARE(type, name) type p_##name = nullptr;
PLAIN_GL_FUNCTIONS(PLAIN_GL_DECLARE)

bool LoadFunctions()
{
#define PLAIN_GL_LOAD(type, name)                                                                                     \
    p_##name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                                                  \
    if (p_##name == nullptr)                                                                                          \
        return false;
    PLAIN_GL_FUNCTIONS(PLAIN_GL_LOAD)
    return true;
}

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
        const float* n = normals[face];
        // Two axes across the face, chosen so that (u, v, n) is right-handed.
        const float u[3] = {n[1] + n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
        const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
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
        const std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (std::uint16_t index : quad)
            indices.push_back(static_cast<std::uint16_t>(base + index));
    }
}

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
        glLightf(light, GL_QUADRATIC_ATTENUATION, 25.0f / (10.0f * 10.0f));
        glEnable(light);
    }
}
} // namespace

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Plain lit cubes", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr || !LoadFunctions())
    {
        std::fprintf(stderr, "no OpenGL window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    MakeCube(vertices, indices);
    constexpr int kSide = 10;
    constexpr float kSpacing = 1.5f;
    constexpr int kCubes = kSide * kSide * kSide;
    std::vector<GLuint> buffers(2 * kCubes);
    p_glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (int cube = 0; cube < kCubes; ++cube)
    {
        p_glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * cube]);
        p_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                       GL_STATIC_DRAW);
        p_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * cube + 1]);
        p_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                       indices.data(), GL_STATIC_DRAW);
    }

    GLuint texture = 0;
    const std::uint8_t whiteTexel[4] = {255, 255, 255, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whiteTexel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, 800, 600);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);

    // A 60-degree vertical field of view at 800 x 600, near 0.3, far 1000.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double top = 0.3 * std::tan(3.14159265 / 6.0);
    glFrustum(-top * 800.0 / 600.0, top * 800.0 / 600.0, -top, top, 0.3, 1000.0);
    // The camera at (middle, middle, -14) looking down +z; GL looks down -z, so z is mirrored.
    const float middle = (kSide - 1) * kSpacing * 0.5f;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1, 1, -1);
    glTranslatef(-middle, -middle, 14.0f);
    glFrontFace(GL_CW);
    SetUpLights();

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point measureStart;
    bool measuring = false;
    int frames = 0;
    for (bool running = true; running;)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT)
                running = false;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int cube = 0; cube < kCubes; ++cube)
        {
            glPushMatrix();
            glTranslatef(static_cast<float>(cube / (kSide * kSide)) * kSpacing,
                         static_cast<float>(cube / kSide % kSide) * kSpacing, static_cast<float>(cube % kSide) * kSpacing);
            p_glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * cube]);
            p_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * cube + 1]);
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, position)));
            glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, normal)));
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, uv)));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
            glPopMatrix();
        }
        SDL_GL_SwapWindow(window);
        const Clock::time_point now = Clock::now();
        if (!measuring)
        {
            if (now - started >= std::chrono::seconds(1))
            {
                measuring = true;
                measureStart = now;
            }
            continue;
        }
        ++frames;
        const double seconds = std::chrono::duration<double>(now - measureStart).count();
        if (seconds >= 5.0)
        {
            std::printf("frames_per_second %.2f\n", frames / seconds);
            std::fflush(stdout);
            running = false;
        }
    }
    p_glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

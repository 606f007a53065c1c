// The yardstick of Tools/bench/image-filter-chain.sh: the lit cubes scene of
// PlainLitCubesScene.h drawn by plain OpenGL through 1 or 3 colour-matrix filters,
// taking the steps the player's filter chain takes on one render-texture path:
//
//   PlainFilterChain pbuffer|fbo <filters>
//
// The scene is drawn into an 800 x 600 rectangle texture's target with a depth buffer;
// each filter draws one full-screen quad sampling the previous picture, with the colour
// matrix's one texture stage (texture × constant colour (0.9, 0.8, 1, 1)), into the
// other texture's target (no depth buffer) and the last one into the window. Targets
// alternate between the two textures as the player's do.
//
// "pbuffer": each target is an EGL pixel buffer with a context sharing the window's
// objects; its picture is copied into its texture when the next target becomes current.
// "fbo": each target is a framebuffer object with the texture as its colour attachment
// (and a depth renderbuffer for the scene's).
//
// Like the player's filter scenes it switches its filters on and off every half second and
// prints the frames a second with them and without them (PlainPairedFrameCounter); without
// them the scene goes straight into the window.

#include "PlainLitCubesScene.h"

#include <EGL/egl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr GLenum kRectangle = 0x84F5; // GL_TEXTURE_RECTANGLE

PFNGLGENFRAMEBUFFERSPROC p_glGenFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC p_glBindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC p_glFramebufferTexture2D = nullptr;
PFNGLGENRENDERBUFFERSPROC p_glGenRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFERPROC p_glBindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC p_glRenderbufferStorage = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC p_glFramebufferRenderbuffer = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC p_glCheckFramebufferStatus = nullptr;

bool LoadFramebufferFunctions()
{
    return PlainLoad(p_glGenFramebuffers, "glGenFramebuffers") &&
           PlainLoad(p_glBindFramebuffer, "glBindFramebuffer") &&
           PlainLoad(p_glFramebufferTexture2D, "glFramebufferTexture2D") &&
           PlainLoad(p_glGenRenderbuffers, "glGenRenderbuffers") &&
           PlainLoad(p_glBindRenderbuffer, "glBindRenderbuffer") &&
           PlainLoad(p_glRenderbufferStorage, "glRenderbufferStorage") &&
           PlainLoad(p_glFramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           PlainLoad(p_glCheckFramebufferStatus, "glCheckFramebufferStatus");
}

// One render target of the chain: its texture and either its pixel buffer and context or
// its framebuffer object.
struct Target
{
    GLuint texture = 0;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    // The pixel buffer's 1 x 1 texture that takes the copy's batch slot.
    GLuint release = 0;
    GLuint framebuffer = 0;
};

GLuint MakeRectangleTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(kRectangle, texture);
    glTexParameteri(kRectangle, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(kRectangle, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(kRectangle, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(kRectangle, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(kRectangle, 0, GL_RGBA, kPlainWidth, kPlainHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

class Chain
{
public:
    Chain(PlainWindow& window, const PlainLitCubes& cubes, bool pbuffers) :
        m_Window(window), m_Cubes(cubes), m_Pbuffers(pbuffers)
    {
        m_Display = eglGetCurrentDisplay();
        m_WindowSurface = eglGetCurrentSurface(EGL_DRAW);
        m_WindowContext = eglGetCurrentContext();
    }

    // The targets a chain of that many filters draws into; false with the reason printed.
    bool Make(int filters)
    {
        const int targets = filters == 0 ? 0 : filters == 1 ? 1 : 2;
        for (int i = 0; i < targets; ++i)
        {
            m_Targets[i].texture = MakeRectangleTexture();
            const bool depth = i == 0;
            if (!(m_Pbuffers ? MakePbuffer(m_Targets[i], depth) : MakeFramebuffer(m_Targets[i], depth)))
                return false;
        }
        // Every context keeps its own state: with pixel buffers the scene is drawn in the
        // first one's, and in the window's while the filters are off; with framebuffer
        // objects in the window's.
        for (int i = 0; i < targets && m_Pbuffers; ++i)
        {
            Activate(&m_Targets[i]);
            SetUpContext(i == 0);
            glGenTextures(1, &m_Targets[i].release);
            glBindTexture(GL_TEXTURE_2D, m_Targets[i].release);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        }
        Activate(nullptr);
        SetUpContext(true);
        return true;
    }

    // One frame: the scene into the first target (the window without filters), then each
    // filter's quad into the next one, the last into the window. The scene's context may
    // have drawn a quad last.
    void DrawFrame(int filters)
    {
        Activate(filters > 0 ? &m_Targets[0] : nullptr);
        m_Cubes.RestoreState();
        m_Cubes.Draw();
        for (int i = 0; i < filters; ++i)
        {
            Target& source = m_Targets[i % 2];
            Target* destination = i == filters - 1 ? nullptr : &m_Targets[1 - i % 2];
            Activate(destination);
            DrawQuad(source.texture);
        }
    }

private:
    bool MakePbuffer(Target& target, bool depth)
    {
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                     EGL_DEPTH_SIZE, depth ? 24 : 0, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (eglChooseConfig(m_Display, attributes, &config, 1, &found) == EGL_FALSE || found == 0)
        {
            std::fprintf(stderr, "no pixel-buffer configuration: 0x%x\n", eglGetError());
            return false;
        }
        const EGLint size[] = {EGL_WIDTH, kPlainWidth, EGL_HEIGHT, kPlainHeight, EGL_NONE};
        target.surface = eglCreatePbufferSurface(m_Display, config, size);
        eglBindAPI(EGL_OPENGL_API);
        target.context = target.surface != EGL_NO_SURFACE
                             ? eglCreateContext(m_Display, config, static_cast<EGLContext>(m_Window.context), nullptr)
                             : EGL_NO_CONTEXT;
        if (target.context == EGL_NO_CONTEXT)
        {
            std::fprintf(stderr, "no pixel buffer: 0x%x\n", eglGetError());
            return false;
        }
        return true;
    }

    bool MakeFramebuffer(Target& target, bool depth)
    {
        if (p_glGenFramebuffers == nullptr && !LoadFramebufferFunctions())
        {
            std::fprintf(stderr, "no framebuffer objects\n");
            return false;
        }
        p_glGenFramebuffers(1, &target.framebuffer);
        p_glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kRectangle, target.texture, 0);
        if (depth)
        {
            GLuint renderbuffer = 0;
            p_glGenRenderbuffers(1, &renderbuffer);
            p_glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
            p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kPlainWidth, kPlainHeight);
            p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
        }
        const GLenum status = p_glCheckFramebufferStatus(GL_FRAMEBUFFER);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            std::fprintf(stderr, "incomplete framebuffer: 0x%x\n", status);
            return false;
        }
        return true;
    }

    // The scene's state where the scene is drawn; the colour matrix's texture stage and the
    // window's viewport everywhere.
    void SetUpContext(bool scene)
    {
        if (scene)
            m_Cubes.SetUpState();
        glViewport(0, 0, kPlainWidth, kPlainHeight);
        const GLfloat matrix[4] = {0.9f, 0.8f, 1.0f, 1.0f};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, matrix);
    }

    // Makes target (the window when null) the one drawn into; a pixel buffer's picture goes
    // into its texture first.
    void Activate(Target* target)
    {
        if (target == m_Active)
            return;
        if (!m_Pbuffers)
            p_glBindFramebuffer(GL_FRAMEBUFFER, target != nullptr ? target->framebuffer : 0);
        else
        {
            if (m_Active != nullptr)
                CopyIntoTexture(*m_Active);
            if (target != nullptr)
                eglMakeCurrent(m_Display, target->surface, target->surface, target->context);
            else
                // Straight through EGL, as for the pixel buffers: SDL keeps its own record of
                // the current context, which the pixel buffers' switches bypass, and would take
                // the window's for current and do nothing.
                eglMakeCurrent(m_Display, m_WindowSurface, m_WindowSurface, m_WindowContext);
        }
        m_Active = target;
    }

    // The pixel buffer's picture into its texture. Mesa's software rasteriser copies by
    // drawing into the texture, and the pixel buffer's context keeps that batch, texture
    // and all, until it starts another in the same slot; meanwhile every other context
    // that binds the texture flushes its own rendering first. So the copy starts once the
    // picture is finished, and once it is done one texel is copied into a 1 x 1 texture of
    // the pixel buffer's own, whose batch takes the copy's slot.
    static void CopyIntoTexture(Target& target)
    {
        glFinish();
        glBindTexture(kRectangle, target.texture);
        glCopyTexSubImage2D(kRectangle, 0, 0, 0, 0, 0, kPlainWidth, kPlainHeight);
        glFinish();
        glBindTexture(GL_TEXTURE_2D, target.release);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    }

    // A full-screen quad sampling texture through the colour matrix: texture × constant,
    // without depth test, depth writes, culling or lighting.
    static void DrawQuad(GLuint texture)
    {
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glEnable(kRectangle);
        glBindTexture(kRectangle, texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_QUADS);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners)
        {
            // A rectangle texture is addressed in texels.
            glTexCoord2f(corner[0] * kPlainWidth, corner[1] * kPlainHeight);
            glVertex3f(corner[0], corner[1], 0.1f);
        }
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glDisable(kRectangle);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    PlainWindow& m_Window;
    const PlainLitCubes& m_Cubes;
    bool m_Pbuffers;
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    // The window's surface and context, made current again after a pixel buffer.
    EGLSurface m_WindowSurface = EGL_NO_SURFACE;
    EGLContext m_WindowContext = EGL_NO_CONTEXT;
    Target m_Targets[2];
    Target* m_Active = nullptr;
};
} // namespace

int main(int argc, char** argv)
{
    const bool pbuffers = argc == 3 && std::strcmp(argv[1], "pbuffer") == 0;
    const int filters = argc == 3 ? std::atoi(argv[2]) : -1;
    if (argc != 3 || (!pbuffers && std::strcmp(argv[1], "fbo") != 0) || filters < 1 || filters > 16)
    {
        std::fprintf(stderr, "usage: %s pbuffer|fbo <filters 1-16>\n", argv[0]);
        return 2;
    }
    PlainWindow window(true);
    if (!window.IsOpen())
        return 1;
    PlainLitCubes cubes;
    Chain chain(window, cubes, pbuffers);
    if (!chain.Make(filters))
        return 1;
    PlainPairedFrameCounter counter;
    for (bool running = true; running;)
    {
        if (PlainQuitRequested())
            break;
        chain.DrawFrame(counter.On() ? filters : 0);
        SDL_GL_SwapWindow(window.window);
        running = counter.FrameDone();
    }
    return 0;
}

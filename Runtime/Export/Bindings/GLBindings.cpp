// QuarnEngine.GL: immediate-mode drawing through the graphics device.

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/RenderManagerCamera.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptPixelCoordinates.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <cmath>

namespace
{
// Halves away from zero, of a value bounded as script pixel coordinates are.
int RoundHalfAwayFromZero(float value)
{
    // The bound is applied before any cast, because converting a float that does not fit in an int
    // is undefined in C++.
    value = BoundScriptPixelCoordinate(value);
    if (value > 0.0f)
        return static_cast<int>(value + 0.5f);
    // An int cast drops the fraction towards zero, so negative values are mirrored, rounded and
    // negated again: -2.5 gives 0.5 + 2.5 = 3.0 and returns -3, just as 2.5 returns 3 above. Zero
    // also comes this way: 0.5 is cut to 0.
    return -static_cast<int>(0.5f - value);
}
} // namespace

namespace script_bindings
{
void GL_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}

void GL_Vertex(Vector3f v)
{
    GetGfxDevice().ImmediateVertex(v.x, v.y, v.z);
}

void GL_Color(ColorRGBAf c)
{
    GetGfxDevice().ImmediateColor(c.r, c.g, c.b, c.a);
}

void GL_TexCoord(Vector3f v)
{
    GetGfxDevice().ImmediateTexCoordAll(v.x, v.y, v.z);
}

void GL_TexCoord2(float x, float y)
{
    // Same device call as GL_TexCoord3, with the third coordinate fixed at 0.
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}

void GL_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}

void GL_MultiTexCoord2(std::int32_t unit, float x, float y)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}

void GL_MultiTexCoord3(std::int32_t unit, float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}

void GL_MultiTexCoord(std::int32_t unit, Vector3f v)
{
    GetGfxDevice().ImmediateTexCoord(unit, v.x, v.y, v.z);
}

void GL_Begin(std::int32_t mode)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    int primitive;
    // Scripts pass OpenGL's mode numbers, which are mapped here to the device's own primitive
    // constants. Only 1, 4, 5 and 7 have a case; 0, 2, 3 and 6 raise like any other number.
    switch (mode)
    {
    case 4: primitive = kPrimitiveTriangles; break;
    case 5: primitive = kPrimitiveTriangleStrip; break;
    case 7: primitive = kPrimitiveQuads; break;
    case 1: primitive = kPrimitiveLines; break;
    // This branch leaves primitive unset, so the code relies on the raise not returning. The GUI
    // flush has already happened by the time a bad mode is found.
    default: RaiseEngineException("Invalid mode for GL.Begin");
    }
    GetGfxDevice().ImmediateBegin(primitive);
}

void GL_End()
{
    GetGfxDevice().ImmediateEnd();
}

void GL_LoadOrtho()
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    LoadOrtho(GetGfxDevice());
}

void GL_LoadPixelMatrix()
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    const RenderManager* renderManager = GetRenderManager();
    // Without a render manager or a current camera no matrix is loaded, and the flush above is the
    // call's only effect.
    const RenderManagerCamera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
    {
        const Rectf rect = camera->GetPixelRect();
        // A negative height means that the rows run downwards. It is the same test that
        // GL_LoadPixelMatrixArgs makes with top < bottom, where the height passed on is top -
        // bottom.
        LoadPixelMatrix(rect, GetGfxDevice(), true, rect.height < 0.0f);
    }
}

// The four edges become an origin at left and bottom with a signed size: left 0, right 800, bottom
// 600 and top 0 give the rectangle {0, 600, 800, -600} and the upside-down flag.
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // Rows counted downwards (top below bottom) draw upside down, which moves the half-texel
    // offset the other way.
    LoadPixelMatrix(Rectf{left, bottom, right - left, top - bottom}, GetGfxDevice(), true, top < bottom);
}

void GL_Viewport(Rectf pixelRect)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // Width and height are rounded as sizes, not from the far edges: x 0.5 with width 10.5 becomes
    // 1 and 11, which ends at 12 although the unrounded edge is at 11.
    int rect[4] = {RoundHalfAwayFromZero(pixelRect.x), RoundHalfAwayFromZero(pixelRect.y), RoundHalfAwayFromZero(pixelRect.width),
                   RoundHalfAwayFromZero(pixelRect.height)};
    GfxDevice& device = GetGfxDevice();
    // The flip works on the rounded integers in the array, and SetViewport then reads that same
    // array, so this call has to stay between the two.
    FlipRectForDevice(device, rect);
    device.SetViewport(rect[0], rect[1], rect[2], rect[3]);
}

void GL_LoadProjectionMatrix(Matrix4x4f mat)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    GetGfxDevice().SetProjectionMatrix(mat);
}

void GL_LoadIdentity()
{
    GetGfxDevice().LoadIdentityModelview();
}

Matrix4x4f GL_get_modelview()
{
    Matrix4x4f matrix;
    GetGfxDevice().GetModelviewMatrix(matrix);
    return matrix;
}

void GL_set_modelview(Matrix4x4f value)
{
    // Unlike the projection, viewport and clear calls, the modelview and matrix stack calls here
    // do not flush the GUI's gathered draws.
    GetGfxDevice().SetModelviewMatrix(value);
}

void GL_MultMatrix(Matrix4x4f mat)
{
    GetGfxDevice().MultModelviewMatrix(mat);
}

void GL_PushMatrix()
{
    // Pairs with GL_PopMatrix. No depth is counted here, so keeping the two balanced is up to the
    // script.
    GetGfxDevice().PushMatrices();
}

void GL_PopMatrix()
{
    GetGfxDevice().PopMatrices();
}

void GL_SetRevertBackfacing(unsigned char revertBackFaces)
{
    GetGfxDevice().SetRevertBackfacing(revertBackFaces != 0);
}

void GL_Clear(unsigned char clearDepth, unsigned char clearColor, ColorRGBAf backgroundColor)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // The script passes the depth flag first while the helper takes the colour flag first, so the
    // two change places here.
    ClearWithColorWorkaround(clearColor != 0, clearDepth != 0, backgroundColor, 1.0f);
}
} // namespace script_bindings

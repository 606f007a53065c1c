/*
 * Two macro lists name each function once, as a pair of pointer type and name, and everything that
 * needs the whole set is generated by passing another macro to them. The members of the table, the
 * slot numbers and the fetching code all come from these lists, so one added line gives a function
 * its slot, its number and its lookup, and the three cannot drift apart. The table is a single
 * global that must be loaded before the first call through it. Calling through a null slot is
 * undefined, so code that uses an optional function has to test its slot first.
 */
#pragma once
// The one table of OpenGL, EGL and window-system entry points: every GL and EGL call the
// engine makes goes through it, core functions included, so that tests can put counting
// forwarders in its slots. Only the OpenGL backend and the platform's window system
// include this header. Filled by LoadGLExtensionEntryPoints with a context current; a
// function the driver lacks stays null.

#include "Runtime/GfxDevice/opengl/WGLNames.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

// Core functions, typed from the OpenGL and EGL headers' own declarations.
#define QUARN_GL_CORE_ENTRY_POINTS(X) \
    X(decltype(&::glGetString), glGetString) \
    X(decltype(&::glGetIntegerv), glGetIntegerv) \
    X(decltype(&::glGetFloatv), glGetFloatv) \
    X(decltype(&::glGetBooleanv), glGetBooleanv) \
    X(decltype(&::glGetError), glGetError) \
    X(decltype(&::glEnable), glEnable) \
    X(decltype(&::glDisable), glDisable) \
    X(decltype(&::glIsEnabled), glIsEnabled) \
    X(decltype(&::glDepthFunc), glDepthFunc) \
    X(decltype(&::glDepthMask), glDepthMask) \
    X(decltype(&::glBlendFunc), glBlendFunc) \
    X(decltype(&::glAlphaFunc), glAlphaFunc) \
    X(decltype(&::glCullFace), glCullFace) \
    X(decltype(&::glFrontFace), glFrontFace) \
    X(decltype(&::glColorMask), glColorMask) \
    X(decltype(&::glPolygonOffset), glPolygonOffset) \
    X(decltype(&::glColorMaterial), glColorMaterial) \
    X(decltype(&::glLightModeli), glLightModeli) \
    X(decltype(&::glLightModelfv), glLightModelfv) \
    X(decltype(&::glMaterialfv), glMaterialfv) \
    X(decltype(&::glMaterialf), glMaterialf) \
    X(decltype(&::glViewport), glViewport) \
    X(decltype(&::glScissor), glScissor) \
    X(decltype(&::glFogi), glFogi) \
    X(decltype(&::glFogf), glFogf) \
    X(decltype(&::glFogfv), glFogfv) \
    X(decltype(&::glHint), glHint) \
    X(decltype(&::glLightfv), glLightfv) \
    X(decltype(&::glLightf), glLightf) \
    X(decltype(&::glTexGeni), glTexGeni) \
    X(decltype(&::glTexGenfv), glTexGenfv) \
    X(decltype(&::glBindTexture), glBindTexture) \
    X(decltype(&::glTexParameteri), glTexParameteri) \
    X(decltype(&::glTexParameterf), glTexParameterf) \
    X(decltype(&::glTexParameterfv), glTexParameterfv) \
    X(decltype(&::glTexEnvi), glTexEnvi) \
    X(decltype(&::glTexEnvf), glTexEnvf) \
    X(decltype(&::glTexEnvfv), glTexEnvfv) \
    X(decltype(&::glMatrixMode), glMatrixMode) \
    X(decltype(&::glLoadMatrixf), glLoadMatrixf) \
    X(decltype(&::glLoadIdentity), glLoadIdentity) \
    X(decltype(&::glMultMatrixf), glMultMatrixf) \
    X(decltype(&::glPushMatrix), glPushMatrix) \
    X(decltype(&::glPopMatrix), glPopMatrix) \
    X(decltype(&::glColor4f), glColor4f) \
    X(decltype(&::glColor4fv), glColor4fv) \
    X(decltype(&::glColor4ubv), glColor4ubv) \
    X(decltype(&::glNormal3f), glNormal3f) \
    X(decltype(&::glVertex3f), glVertex3f) \
    X(decltype(&::glTexCoord3f), glTexCoord3f) \
    X(decltype(&::glBegin), glBegin) \
    X(decltype(&::glEnd), glEnd) \
    X(decltype(&::glClear), glClear) \
    X(decltype(&::glClearColor), glClearColor) \
    X(decltype(&::glClearDepth), glClearDepth) \
    X(decltype(&::glFinish), glFinish) \
    X(decltype(&::glFlush), glFlush) \
    X(decltype(&::glReadPixels), glReadPixels) \
    X(decltype(&::glPixelStorei), glPixelStorei) \
    X(decltype(&::glIsTexture), glIsTexture) \
    X(decltype(&::glDeleteTextures), glDeleteTextures) \
    X(decltype(&::glGenTextures), glGenTextures) \
    X(decltype(&::glTexImage2D), glTexImage2D) \
    X(decltype(&::glTexSubImage2D), glTexSubImage2D) \
    X(decltype(&::glCopyTexSubImage2D), glCopyTexSubImage2D) \
    X(decltype(&::glGetTexImage), glGetTexImage) \
    X(decltype(&::glGetTexLevelParameteriv), glGetTexLevelParameteriv) \
    X(decltype(&::glVertexPointer), glVertexPointer) \
    X(decltype(&::glColorPointer), glColorPointer) \
    X(decltype(&::glNormalPointer), glNormalPointer) \
    X(decltype(&::glTexCoordPointer), glTexCoordPointer) \
    X(decltype(&::glDrawElements), glDrawElements) \
    X(decltype(&::glDrawArrays), glDrawArrays) \
    X(decltype(&::glDrawBuffer), glDrawBuffer) \
    X(decltype(&::glReadBuffer), glReadBuffer) \
    X(decltype(&::glEnableClientState), glEnableClientState) \
    X(decltype(&::glDisableClientState), glDisableClientState) \
    X(decltype(&::glGetTexEnviv), glGetTexEnviv) \
    X(decltype(&::glGetTexEnvfv), glGetTexEnvfv) \
    X(decltype(&::glGetTexGeniv), glGetTexGeniv) \
    X(decltype(&::glGetTexParameteriv), glGetTexParameteriv) \
    X(decltype(&::glGetLightfv), glGetLightfv) \
    X(decltype(&::glGetMaterialfv), glGetMaterialfv) \
    X(decltype(&::eglGetCurrentDisplay), eglGetCurrentDisplay) \
    X(decltype(&::eglGetConfigs), eglGetConfigs) \
    X(decltype(&::eglGetConfigAttrib), eglGetConfigAttrib) \
    X(decltype(&::eglChooseConfig), eglChooseConfig) \
    X(decltype(&::eglQueryString), eglQueryString) \
    X(decltype(&::eglGetError), eglGetError) \
    X(decltype(&::eglSwapInterval), eglSwapInterval) \
    X(decltype(&::eglCreatePbufferSurface), eglCreatePbufferSurface) \
    X(decltype(&::eglDestroySurface), eglDestroySurface) \
    X(decltype(&::eglQuerySurface), eglQuerySurface) \
    X(decltype(&::eglCreateContext), eglCreateContext) \
    X(decltype(&::eglDestroyContext), eglDestroyContext) \
    X(decltype(&::eglMakeCurrent), eglMakeCurrent) \
    X(decltype(&::eglGetCurrentContext), eglGetCurrentContext) \
    X(decltype(&::eglBindAPI), eglBindAPI)

// The extension functions, in the order they are fetched; the WGL names are the window
// system's own functions where one exists.
#define QUARN_GL_EXTENSION_ENTRY_POINTS(X) \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB) \
    X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB) \
    X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB) \
    X(PFNGLBLENDCOLORPROC, glBlendColor) \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB) \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB) \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB) \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
    X(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB) \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB) \
    X(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB) \
    X(PFNGLLOCKARRAYSEXTPROC, glLockArraysEXT) \
    X(PFNGLUNLOCKARRAYSEXTPROC, glUnlockArraysEXT) \
    X(PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, glCompressedTexImage1DARB) \
    X(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC, glCompressedTexSubImage1DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC, glCompressedTexSubImage2DARB) \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D) \
    X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements) \
    X(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImageARB) \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(PFNGLMAPBUFFERARBPROC, glMapBufferARB) \
    X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange) \
    X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) \
    X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) \
    X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB) \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB) \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB) \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB) \
    X(PFNGLGETHANDLEARBPROC, glGetHandleARB) \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB) \
    X(PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB) \
    X(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB) \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB) \
    X(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB) \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB) \
    X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB) \
    X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB) \
    X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB) \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB) \
    X(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB) \
    X(WGLChoosePixelFormatARBFunction, wglChoosePixelFormatARB) \
    X(WGLCreatePbufferARBFunction, wglCreatePbufferARB) \
    X(WGLGetPbufferDCARBFunction, wglGetPbufferDCARB) \
    X(WGLDestroyPbufferARBFunction, wglDestroyPbufferARB) \
    X(WGLReleasePbufferDCARBFunction, wglReleasePbufferDCARB) \
    X(WGLReleaseTexImageARBFunction, wglReleaseTexImageARB) \
    X(WGLBindTexImageARBFunction, wglBindTexImageARB) \
    X(WGLQueryPbufferARBFunction, wglQueryPbufferARB) \
    X(WGLSetPbufferAttribARBFunction, wglSetPbufferAttribARB) \
    X(WGLGetPixelFormatAttribivARBFunction, wglGetPixelFormatAttribivARB) \
    X(WGLGetExtensionsStringARBFunction, wglGetExtensionsStringARB) \
    X(WGLGetExtensionsStringEXTFunction, wglGetExtensionsStringEXT) \
    X(WGLSwapIntervalEXTFunction, wglSwapIntervalEXT) \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT) \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT) \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT) \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT) \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT) \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT) \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT) \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT) \
    X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT) \
    X(PFNGLBLITFRAMEBUFFEREXTPROC, glBlitFramebufferEXT) \
    X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)

// Core functions come first and extensions after them, and this order fixes both the member layout
// and the slot numbers. The lists put nothing between their entries, so the macro passed as X must
// bring its own semicolon or comma. X takes exactly two arguments, which means a type written with
// a comma outside parentheses would be split in two; such a type needs an alias before it can
// enter a list.
#define QUARN_GL_ENTRY_POINTS(X) QUARN_GL_CORE_ENTRY_POINTS(X) QUARN_GL_EXTENSION_ENTRY_POINTS(X)

// A plain set of pointers that owns nothing: copying it saves all the slots at once, and assigning
// the copy back restores them, which suits a test that replaces a few slots for a while. Assigning
// a fresh value sets each slot to null, which is how the table is emptied. The members bear the
// names of the real functions, so a call differs from a direct one only by the "gGL." in front.
struct GLEntryPoints
{
// An entry such as X(decltype(&::glGetError), glGetError) becomes a member "glGetError" of the
// type "pointer to the global glGetError", starting as null. The "::" in the lists matters here:
// without it the type would use a name that the class then declares anew as its own member, which
// C++ does not allow. As decltype does not evaluate its operand, naming a function there does not
// by itself make the program link against it.
#define QUARN_GL_ENTRY_MEMBER(type, name) type name = nullptr;
    // Expands to one member for each entry of both lists. A change to a list moves the members
    // behind it, so all code that includes this header has to be rebuilt together; objects built
    // with different lists would read each other's slots wrongly. The helper macro is undefined
    // right afterwards, so it cannot leak into the files that include this header.
    QUARN_GL_ENTRY_POINTS(QUARN_GL_ENTRY_MEMBER)
#undef QUARN_GL_ENTRY_MEMBER
};

// Slot numbers, for tables kept beside the entry points (call counters in tests).
enum GLEntryPointIndex
{
// The type argument is dropped and the name is pasted onto a prefix: glGetString becomes
// kGLEntry_glGetString. The prefix is needed because the enumerators of a plain enum land in the
// surrounding scope, here the global one, where a bare glGetString would collide with the function
// that the OpenGL header declares.
#define QUARN_GL_ENTRY_INDEX(type, name) kGLEntry_##name,
    // Counting starts at 0, so kGLEntry_glGetString is 0, kGLEntry_glGetIntegerv is 1, and the
    // last entry, kGLEntry_glCopyImageSubData, is kGLEntryPointCount - 1. The count is therefore
    // the right size for an array indexed by these numbers. It must stay behind the expansion to
    // hold that value. An entry put into the middle of a list renumbers all that follow, so the
    // numbers should be used by name and not stored.
    QUARN_GL_ENTRY_POINTS(QUARN_GL_ENTRY_INDEX)
#undef QUARN_GL_ENTRY_INDEX
    kGLEntryPointCount
};

// Defined once in GLEntryPoints.cpp. Its initial value is made of constant null pointers, so the
// table is already empty before any constructor of another global object runs, and such a
// constructor can test a slot without depending on the order of initialization. Loading and
// unloading write the slots without a lock, so neither may run while another thread calls through
// the table. A pointer copied out of a slot does not follow later changes to it.
extern GLEntryPoints gGL;

// Fetches every entry by name through the registered window system (GLWindowSystem.h);
// "glBlendColorEXT" fills the slot of a missing "glBlendColor" and "glTexImage3DEXT" that
// of a missing "glTexImage3D". The WGL slots take the window system's own functions.
// Without a window system the table stays empty.
void LoadGLExtensionEntryPoints();
// Looks one name up through the same path (tests fetch functions the table lacks).
void* GetGLProcAddress(const char* name);
// Empties the table.
void UnloadGLEntryPoints();

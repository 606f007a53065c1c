#pragma once
// What GLSL creation reads out of the driver's texts and tables, without OpenGL: the
// errors of an info log, the channel a vertex attribute stands for, and the parameter a
// uniform type makes.

#include <string>
#include <string_view>
#include <vector>

struct GLSLLogError
{
    // -1 when the entry names no line.
    int line = -1;
    // From the error marker to the end of its line.
    std::string message;
};

// Every error entry of an info log, in order. Two forms are read: "ERROR: 0:12: text"
// (the line number starts 9 characters after the marker) and Mesa's "0:12(5): error:
// text" (the number between the first colon of the line and the parenthesis or colon
// after it; a line starting with "error:" names no line). The log is read only within
// its length.
std::vector<GLSLLogError> ParseGLSLInfoLog(std::string_view log);

// The text a log error is reported with: "GLSL: " + message + " at line " + number.
std::string FormatGLSLError(const GLSLLogError& error);

struct GLSLAttributeBinding
{
    // The vertex component slot the attribute feeds; 0 when it feeds none.
    int target = 0;
    // The channel name GetShaderChannelFromName is asked for; for an unknown "gl_"
    // attribute, the attribute's own name.
    std::string channelName;
    // A "gl_" attribute the built-in table does not know.
    bool unknownBuiltin = false;
};

// A "gl_" name is looked up in the built-in table (gl_Vertex 1 "Vertex", gl_Color 2
// "Color", gl_Normal 3 "Normal", gl_MultiTexCoord0 to 7 slots 5 to 12 "TexCoord",
// "TexCoord1" … "TexCoord7"; an entry matches when the name begins with it, searched in
// order); any other name feeds slot 13 + its location (none when that lies beyond the
// 16 generic attributes or the location is negative) and is its own channel name.
GLSLAttributeBinding LookupGLSLAttribute(std::string_view name, int location);

enum GLSLUniformClass
{
    kGLSLUniformIgnored = 0,
    kGLSLUniformVector,
    kGLSLUniformMatrix,
    kGLSLUniformTexture,
};
struct GLSLUniformKind
{
    GLSLUniformClass uniformClass = kGLSLUniformIgnored;
    // Components of a vector, texture dimension of a sampler.
    int dimension = 0;
};
// float, vec2-4 → vectors of 1 to 4; mat4 → matrix; sampler2D and sampler2DShadow → 2,
// sampler3D → 3, samplerCube → 4, sampler2DRect → 5; others ignored.
GLSLUniformKind ClassifyGLSLUniform(unsigned int type);

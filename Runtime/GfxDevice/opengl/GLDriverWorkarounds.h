#pragma once
// The parsing and driver rules of the OpenGL capability detection, apart from OpenGL so
// that they run on any strings: the extension-name test, the version number, and the
// rule list that switches off features broken on particular drivers. They read and
// change gGraphicsCaps.

#include "PlatformDependent/Win/DriverVersion.h"

#include <string>

// True when `name` stands in the blank-separated text as a whole name: at the search
// position or right after a blank, followed by a blank or the end.
bool HasExtensionName(const std::string& text, const char* name);

// major × 10 + minor from a version text: the digits before the first "." and the first
// digit after it; the digits read so far when the text ends early (0 when none). The
// major number saturates at 99999.
int ParseGLVersionNumber(const char* versionText, int& major, int& minor);

// QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS is "yes" in any letter case.
bool AreGLDriverWorkaroundsDisabled();

// What the rules read besides gGraphicsCaps.
struct GLDriverFacts
{
    // The OpenGL extension text.
    std::string extensions;
    bool driverIdentified = false;
    // The display driver's file name and version, when identified.
    std::string driverName;
    DriverVersion driverVersion;
    // major × 10 + minor of the operating system, as the Radeon rules compare it; 0 here.
    int systemVersion = 0;
};

// The version correction for SiS boards that report a version they do not have.
void ApplyGLDriverWorkaroundsEarly(int& version, int& major, int& minor);
// The rule list, in order, after the fields of the extension table are set.
void ApplyGLDriverWorkarounds(int version, const GLDriverFacts& facts);

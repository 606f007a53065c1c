#pragma once
// A library's one registration unit: its "<Library>Classes.cpp" stores the start-up hooks
// of every engine class the library holds, from one static initialiser:
//
//     ENGINE_LIBRARY_CLASSES(Graphics)
//     {
//         RegisterClassCallbacks(Texture::kClassID, &Texture::RegisterClass, nullptr, nullptr);
//     }
//
// The build makes every program that links the library link this unit (the linker is told
// the variable's name as undefined), so a program that links a library has all of its
// classes, whether or not it names one of them.

#include "Runtime/BaseClasses/BaseObject.h"

#define ENGINE_LIBRARY_CLASSES(LIBRARY)                                                                     \
    static void RegisterEngineClassesOf##LIBRARY();                                                      \
    extern "C" const bool gEngineClasses_##LIBRARY = (RegisterEngineClassesOf##LIBRARY(), true);         \
    static void RegisterEngineClassesOf##LIBRARY()

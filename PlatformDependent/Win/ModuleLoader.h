#pragma once
// Windows' module loading by name. Modules are only those registered in this process:
// stand-ins of platform libraries that this system provides itself (Direct3D 9's
// "d3d9.dll" among them), registered while they are offered. A name that is not
// registered does not load, as on a machine without that library.

typedef void* HMODULE;
typedef void* FARPROC;

// Resolves an exported name of an in-process module; null when the module lacks it.
typedef FARPROC (*InProcessModuleLookup)(const char* name);

// Offers a module under the file name (matched without regard to letter case); a null
// lookup withdraws it. Modules already loaded stay usable until freed.
void RegisterInProcessModule(const char* fileName, InProcessModuleLookup lookup);

// Null when no module of that name is offered.
HMODULE LoadLibraryA(const char* fileName);
// Null for a null module or a name the module does not export.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Drops one load of the module; false for a null module.
bool FreeLibrary(HMODULE module);

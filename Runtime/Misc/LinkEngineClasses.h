#pragma once
// Engine classes store their start-up hooks from a static initialiser in their own source
// file, so a class takes part only in executables that link that file. Start-up calls this
// to reference every landed class, which pulls each one in from its static library.
void LinkEngineClasses();

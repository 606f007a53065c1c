#pragma once
// Instruction-set extensions chosen at run time. Units compiled for an extension (their
// names end in the extension, e.g. "...Avx2.cpp") are called only when it answers true;
// they must not include this header or any other with inline functions, or the linker may
// keep their copy of such a function for the whole program.

// Whether the processor runs AVX2 instructions; false on other architectures.
bool ProcessorHasAVX2();

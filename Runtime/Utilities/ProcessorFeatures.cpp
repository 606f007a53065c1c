/*
 * Asks the processor once and keeps the answer for later calls.
 */
#include "Runtime/Utilities/ProcessorFeatures.h"

bool ProcessorHasAVX2()
{
#if defined(__x86_64__)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
#else
    return false;
#endif
}

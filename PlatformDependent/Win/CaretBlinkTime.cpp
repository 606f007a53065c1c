/*
 * Answers each call with the same fixed half second.
 */
#include "PlatformDependent/Win/CaretBlinkTime.h"

unsigned int GetCaretBlinkTime()
{
    return 500;
}

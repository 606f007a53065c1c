/*
 * Defines the one global capability record that device code reads.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

GraphicsCaps gGraphicsCaps;

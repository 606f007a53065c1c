/*
 * Computes LowValue from HighValue, 2 - 1 = 1, so linking needs High.
 */
#include "Tests/cmake/LayerFixture/Low/Low.h"
#include "Tests/cmake/LayerFixture/High/High.h"

int LowValue() { return HighValue() - 1; }

/*
 * Defines HighValue as the constant 2, from which LowValue derives 1.
 */
#include "Tests/cmake/LayerFixture/High/High.h"
#include "Tests/cmake/LayerFixture/Low/Low.h"
#include "Tests/cmake/LayerFixture/Split/Upper.h"

int HighValue() { return 2; }

#include "Tests/cmake/LayerFixture/Cycle/Left/Left.h"
#include "Tests/cmake/LayerFixture/Cycle/Right/Right.h"

#include "Tests/cmake/LayerFixture/Cycle/Right/Right.h"
#include "Tests/cmake/LayerFixture/Cycle/Left/Left.h"

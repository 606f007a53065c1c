#include "Tests/cmake/LayerFixture/Cycle/Left/Left.h"

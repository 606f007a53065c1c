#include "Tests/cmake/LayerFixture/Ordered/Second/Second.h"
#include "Tests/cmake/LayerFixture/Ordered/First/First.h"

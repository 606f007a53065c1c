#include "Tests/cmake/LayerFixture/Ordered/First/First.h"
#include "Tests/cmake/LayerFixture/Ordered/Second/Second.h"

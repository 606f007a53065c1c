#include "Tests/cmake/LayerFixture/High/High.h"

#include "Tests/cmake/LayerFixture/Split/Upper.h"

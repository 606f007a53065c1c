// A subfolder of Low's folder with no library of its own: its files are Low's.
#include "Tests/cmake/LayerFixture/Low/Low.h"
#include "Tests/cmake/LayerFixture/High/High.h"

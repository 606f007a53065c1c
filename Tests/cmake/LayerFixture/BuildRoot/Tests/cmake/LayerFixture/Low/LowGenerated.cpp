// Stands for a file the build writes into a folder of its own.
#include "Tests/cmake/LayerFixture/High/High.h"

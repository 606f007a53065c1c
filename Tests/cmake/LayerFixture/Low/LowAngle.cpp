#include <Tests/cmake/LayerFixture/High/High.h>
#include <vector>

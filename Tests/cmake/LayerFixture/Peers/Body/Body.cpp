#include "Tests/cmake/LayerFixture/Peers/Body/Body.h"

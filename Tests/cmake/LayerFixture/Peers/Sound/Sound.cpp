#include "Tests/cmake/LayerFixture/Peers/Sound/Sound.h"
// A sideways include between peers of one layer.
#include "Tests/cmake/LayerFixture/Peers/Body/Body.h"

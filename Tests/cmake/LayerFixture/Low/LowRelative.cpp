#include "Low.h"
#include "../High/High.h"

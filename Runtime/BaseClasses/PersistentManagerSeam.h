#pragma once
// The persistent manager as objects and their pointers reach it: loading objects that
// are not in memory, reading them on the loading thread, forgetting their files, and
// translating file references. The manager (Runtime/Serialize) installs itself when it
// is created; stand-ins derive from it and override the pointer operations.

#include "Runtime/Serialize/PersistentManager.h"

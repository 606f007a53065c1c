#include "Runtime/BaseClasses/ObjectModelSetup.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/BlockAllocator.h"

void InitializeObjectModel()
{
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    RegisterDefaultTagsAndLayers();
    // A copy of a prefab keeps its bookkeeping in frame memory: a block of one huge page
    // is backed by one fault instead of one per 4 KiB page it reaches.
    gFrameBlockAllocator.SetBlockSource(HugePageArraySource());
}

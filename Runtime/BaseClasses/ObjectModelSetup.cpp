#include "Runtime/BaseClasses/ObjectModelSetup.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"

void InitializeObjectModel()
{
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    RegisterDefaultTagsAndLayers();
}

/*
 * Registers the three classes with the object system; only Pipeline gets serialization code here.
 */
#include "Runtime/Camera/Pipeline.h"

#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Filter)
IMPLEMENT_OBJECT_CLASS(Pipeline)
IMPLEMENT_OBJECT_SERIALIZE(Pipeline)
IMPLEMENT_OBJECT_CLASS(PipelineManager)

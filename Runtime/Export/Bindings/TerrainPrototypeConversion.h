#pragma once
// The terrain's prototype records as scripts hold them: objects of the script classes
// SplatPrototype, TreePrototype and DetailPrototype, whose fields carry the native records'
// member names. The fields are found by name once per script class and checked for their
// types; while a class lacks one or has it of another type, nothing is converted.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Terrain/DetailRecords.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TreeRecords.h"

#include <vector>

// New script arrays holding a new script object per record; null when the class is missing
// or does not have the expected fields.
MonoArray* SplatPrototypesToScript(const std::vector<SplatPrototype>& prototypes);
MonoArray* TreePrototypesToScript(const std::vector<TreePrototype>& prototypes);
MonoArray* DetailPrototypesToScript(const std::vector<DetailPrototype>& prototypes);

// The records of a script array whose elements the caller has checked are not null; false
// (nothing converted) when the class does not have the expected fields. References to
// objects of another class become none.
bool SplatPrototypesFromScript(MonoArray* array, std::vector<SplatPrototype>& prototypes);
bool TreePrototypesFromScript(MonoArray* array, std::vector<TreePrototype>& prototypes);
bool DetailPrototypesFromScript(MonoArray* array, std::vector<DetailPrototype>& prototypes);

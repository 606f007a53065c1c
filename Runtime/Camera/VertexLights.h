#pragma once
// Filling the graphics device's fixed-function light slots: from one object's light
// selection, from a script's list of lights, or switching them all off.

#include <vector>

class Light;
struct ObjectLightEntry;
struct ObjectLightList;
struct ObjectLightListHeader;

// The number of fixed-function light slots both the device and its slot records have.
int GetVertexLightSlotCount();
// DisableLight on every device light slot.
void DisableAllVertexLights();
// The object's vertex lights into slots at their weights, every other slot off. A light
// already held unchanged at its weight keeps its slot; the rest fill the free slots from 0.
void SetupObjectVertexLights(const ObjectLightList& list);
// The same from the object's vertex-light entries alone (count of them at entries).
void SetupObjectVertexLights(const ObjectLightListHeader& header, const ObjectLightEntry* entries, int count);
// Every slot off, the device ambient to half the scene ambient, then the non-null lights
// into slots from 0 at full scale; lights beyond the device's slots are dropped.
void SetupVertexLights(const std::vector<Light*>& lights);

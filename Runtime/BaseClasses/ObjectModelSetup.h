#pragma once
// Fills the object model's tables in the order the engine's start fills them: every
// registered class, the message numbers, the manager slots' class IDs, and the default
// tags and layers; and frame memory takes its blocks from huge pages. Engine start-up,
// and tools and tests that make objects without starting the engine, call it once.
void InitializeObjectModel();

#pragma once
// Terrain components in data descriptions: a script component whose script is the engine
// assembly's "Terrain" class (the built-in resource file's script 12000), its settings
// given as that class's stored fields.
//
//   { "pathID": 72, "class": "MonoBehaviour",
//     "terrainComponent": { "terrainData": { "m_FileID": 0, "m_PathID": 40 }, "pixelError": 5,
//                           "treeDistance": 400, "castShadows": false },
//     "values": { "m_GameObject": { "m_FileID": 0, "m_PathID": 70 }, "m_Enabled": 1,
//                 "m_Script": { "m_FileID": 1, "m_PathID": 12000 } } }
//
// Fields, in the order the class declares them, with the values a component takes when the
// description leaves them out:
//
//   terrainData              reference to a TerrainData   none
//   pixelError               number above 0               5
//   heightmapMaximumLOD      whole number, at least 0     0
//   basemapDistance          number, at least 0           1000
//   lighting                 0 vertex-lit, 1 lightmap, 2 per-pixel   0
//   castShadows              true or false                true
//   detailObjectDistance     number, at least 0           80
//   treeBillboardDistance    number, at least 0           50
//   treeDistance             number, at least 0           5000
//   treeCrossFadeLength      number, at least 0           5
//   treeMaximumFullLODCount  whole number, at least 0     50
//
// The stored tree names the fields as the script runtime stores them, so the player reads
// them into the component's instance; the writer needs no script runtime. The components
// share the type key -12000 unless they name their own. "values" may still set any stored
// field, outside these bounds too.

// The terrain script's path ID in the built-in resource file.
constexpr int kTerrainScriptPathID = 12000;

// Lets descriptions hold terrain components (the "terrainComponent" key of MonoBehaviour
// objects).
void RegisterTerrainComponentDescription();

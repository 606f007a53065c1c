#pragma once
// Skinned mesh renderers stored as data of the class's version 1, for the tests of old
// data:
//
//   { "pathID": 9, "class": "SkinnedMeshRenderer", "typeKey": -137, "version1": {},
//     "values": { "m_Animation": { "m_FileID": 0, "m_PathID": 4 }, ... } }
//
// The fields are the renderer's defaults in the old layout: the Renderer fields, then
// "m_Quality", "m_UpdateWhenOffscreen", "m_SkinNormals", "m_Animation" (a reference to an
// Animation), "m_LodMesh", "m_Bones" and "m_BindPose"; the object's "values" set them. Any
// other renderer of the file needs a type key of its own.

// Lets data descriptions hold such renderers (the writer reads the "version1" key of
// SkinnedMeshRenderer objects).
void RegisterSkinnedMeshRendererDescription();

#pragma once
// The texture settings that hold for every texture at once: the anisotropic filtering
// mode and the master texture limit, set by the quality settings and by scripts.

// 0 off, 1 per texture, 2 forced (other values act as 1); 1 until set.
void SetAnisotropicFilteringMode(int mode);
int GetAnisotropicFilteringMode();

// The number of top mipmap levels every texture skips (0 to 3); 0 until set.
void SetMasterTextureLimit(int limit);
int GetMasterTextureLimit();

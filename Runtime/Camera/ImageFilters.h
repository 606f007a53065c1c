#pragma once
// Image filters: the chains of full-screen effects that cameras run over their images.

class ImageFilters
{
public:
    // The global switch that makes every camera render through a temporary texture;
    // scene loads clear it.
    static void SetForceScreenCopy(bool force);
    static bool GetForceScreenCopy();
};

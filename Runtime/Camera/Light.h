#pragma once
// Lights. What stands so far is the shutdown entry that destroys the cube maps made from
// point-light cookies; no light class has landed, so no such cube map exists yet and the
// call has nothing to destroy.

class Light
{
public:
    static void ClearCookieCubemapCache();
};

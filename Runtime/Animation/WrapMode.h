#pragma once
// How animation continues past its end, as scripts name it.

enum WrapMode
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

/*
 * Declares SoundPitch for Sound.cpp, which includes Body's header as well.
 */
#pragma once
int SoundPitch();

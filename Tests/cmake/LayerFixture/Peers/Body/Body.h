/*
 * Declares BodySpeed for Body.cpp and for its peer Sound.cpp.
 */
#pragma once
int BodySpeed();

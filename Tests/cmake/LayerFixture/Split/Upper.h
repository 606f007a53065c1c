/*
 * Declares UpperValue, included from High.cpp and from Lower.cpp below it.
 */
#pragma once
int UpperValue();

/*
 * Declares LowValue; High.cpp includes it while Low.cpp includes High's header.
 */
#pragma once
int LowValue();

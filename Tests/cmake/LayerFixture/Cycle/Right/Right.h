/*
 * Declares RightValue, seen by both the Right and Left sources.
 */
#pragma once
int RightValue();

/*
 * Declares FirstValue, included by both the First and Second sources.
 */
#pragma once
int FirstValue();

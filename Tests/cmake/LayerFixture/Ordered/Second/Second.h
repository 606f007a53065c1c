/*
 * Declares SecondValue, included by both the Second and First sources.
 */
#pragma once
int SecondValue();

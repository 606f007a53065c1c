/*
 * Declares LeftValue, which the Left, Right and Third sources include.
 */
#pragma once
int LeftValue();

/*
 * Declares HighValue, which LowValue calls to compute its own result.
 */
#pragma once
int HighValue();

/*
 * Makes the big-endian twin through the data writer; a failed swap is recorded as a non-fatal test
 * failure with the writer's error text.
 */
#include "Tests/Runtime/Serialize/TransferTestSupport.h"

#include "Tools/DataWriter/StoredByteLayout.h"

#include <gtest/gtest.h>

#include <string>

Bytes SwapStoredBytes(const TypeTree& tree, const Bytes& native)
{
    Bytes swapped;
    std::string error;
    if (!SwapStoredByteOrder(tree, native, swapped, error))
        ADD_FAILURE() << "cannot swap the data by its tree: " << error;
    return swapped;
}

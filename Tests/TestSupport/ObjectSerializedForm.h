#pragma once
// One row of a table of classes: the class and its serialized-form table, checked with
// NewObjectMatchesTable (SerializedFormTable.h).

#include "Tests/TestSupport/SerializedFormTable.h"

#include <string>

struct SerializedFormCase
{
    int classID;
    std::string table;
};

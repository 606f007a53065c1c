#pragma once
// Builds an engine object's type tree as its data file stores it and compares it with the
// class's serialized-form table (SerializedFormTable.h).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

inline ::testing::AssertionResult ObjectMatchesSerializedForm(Object& object, std::string_view table,
                                                              std::uint32_t options = 0)
{
    TypeTree tree;
    BuildTypeTree(object, tree, options);
    return TypeTreeMatchesTable(tree, table);
}

// One row of a table of classes: the class and its serialized-form table.
struct SerializedFormCase
{
    int classID;
    std::string table;
};

// The same for a new object of the class, made by its class ID and destroyed afterwards.
inline ::testing::AssertionResult ClassMatchesSerializedForm(int classID, std::string_view table,
                                                             std::uint32_t options = 0)
{
    Object* object = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
    if (object == nullptr)
        return ::testing::AssertionFailure() << "no object of class " << classID;
    ::testing::AssertionResult result = ObjectMatchesSerializedForm(*object, table, options);
    DestroySingleObject(object);
    return result;
}

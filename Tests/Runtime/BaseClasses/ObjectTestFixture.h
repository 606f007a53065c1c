#pragma once
// Registered test classes plus a stand-in persistent manager, installed for each test.

#include "Tests/Runtime/BaseClasses/TestClasses.h"

#include <gtest/gtest.h>

class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestClassesRegistered();
        SetPersistentManager(&m_Manager);
    }

    void TearDown() override
    {
        SetPersistentManager(nullptr);
        for (Object* object : m_Manager.threadReadObjects)
            DeleteObjectWithAllocator(object);
    }

    FakePersistentManager m_Manager;
};

// The type tree the network manager builds, node by node against its stored form.

#include "Runtime/Network/NetworkManager.h"
#include "Tests/TestSupport/ObjectModelForTests.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

#include <gtest/gtest.h>

TEST(NetworkSerializedForm, TheManagerBuildsItsStoredForm)
{
    StartObjectModelForTests();
    EXPECT_TRUE(NewObjectMatchesTable(NetworkManager::kClassID, R"(
NetworkManager Base
  int m_DebugLevel
  float m_Sendrate
  map m_AssetToPrefab
    pair data
      GUID first
        UInt32 data[0]
        UInt32 data[1]
        UInt32 data[2]
        UInt32 data[3]
      PPtr<GameObject> second
)"));
}

#include "Runtime/Shaders/Material.h"

#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// A sheet that counts its frees in the counter it was given.
class CountingSheet : public PropertySheet
{
public:
    explicit CountingSheet(int& freed) : m_Freed(freed) {}
    ~CountingSheet() override { ++m_Freed; }

private:
    int& m_Freed;
};

TEST(MaterialTest, IsANamedObjectMadeByItsClassID)
{
    EnsureShaderTestClasses();
    EXPECT_EQ(ClassIDFromName("Material"), 21);
    EXPECT_TRUE(Object::IsDerivedFromClassID(21, 130));

    Material* material = CreateTestObject<Material>();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetClassID(), 21);
    EXPECT_EQ(material->GetPropertySheet(), nullptr);
    material->SetName("Wall");
    EXPECT_STREQ(material->GetName(), "Wall");
    DestroySingleObject(material);
}

TEST(MaterialTest, OwnsItsSheetUntilReleasedReplacedOrDestroyed)
{
    EnsureShaderTestClasses();
    int freed = 0;
    Material* material = CreateTestObject<Material>();
    ASSERT_NE(material, nullptr);

    material->SetPropertySheet(std::make_unique<CountingSheet>(freed));
    EXPECT_NE(material->GetPropertySheet(), nullptr);
    material->ReleaseProperties();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(material->GetPropertySheet(), nullptr);
    // Releasing without a sheet does nothing.
    material->ReleaseProperties();
    EXPECT_EQ(freed, 1);

    // A new sheet replaces the old one, and the last goes with the material.
    material->SetPropertySheet(std::make_unique<CountingSheet>(freed));
    material->SetPropertySheet(std::make_unique<CountingSheet>(freed));
    EXPECT_EQ(freed, 2);
    DestroySingleObject(material);
    EXPECT_EQ(freed, 3);
}
} // namespace

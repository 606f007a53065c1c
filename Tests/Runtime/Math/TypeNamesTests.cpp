/*
 * Fixes the strings that GetTypeString returns for the math types, so that renaming a C++ type
 * cannot change its reported name unnoticed.
 */
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <string>

TEST(TypeNames, SerializedNames)
{
    // Wrapping the result in std::string makes EXPECT_EQ compare characters; two plain C strings
    // would be compared by address.
    EXPECT_EQ(std::string(Vector2f::GetTypeString()), "Vector2f");
    EXPECT_EQ(std::string(Vector3f::GetTypeString()), "Vector3f");
    EXPECT_EQ(std::string(Vector4f::GetTypeString()), "Vector4f");
    EXPECT_EQ(std::string(Quaternionf::GetTypeString()), "Quaternionf");
    EXPECT_EQ(std::string(Matrix4x4f::GetTypeString()), "Matrix4x4f");
    // Both colour forms share one name.
    EXPECT_EQ(std::string(ColorRGBAf::GetTypeString()), "ColorRGBA");
    EXPECT_EQ(std::string(ColorRGBA32::GetTypeString()), "ColorRGBA");
    EXPECT_EQ(std::string(Rectf::GetTypeString()), "Rectf");
    EXPECT_EQ(std::string(BitField::GetTypeString()), "BitField");
}

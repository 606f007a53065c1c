#pragma once
// GUI elements on game objects of their own, for the GUI tests on either device.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// An active game object at the position and scale with a reset element of class T; the
// game object's ID joins the objects the test destroys.
template <class T>
T* MakeGUIElement(const Vector3f& position, const Vector3f& scale, std::vector<std::int32_t>& objects)
{
    GameObject& gameObject = CreateGameObject("element", "Transform", nullptr);
    objects.push_back(gameObject.GetInstanceID());
    auto* transform = gameObject.QueryComponent<Transform>();
    transform->SetLocalPosition(position);
    transform->SetLocalScale(scale);
    std::string error;
    T* element = static_cast<T*>(AddComponent(gameObject, T::kClassID, nullptr, &error));
    EXPECT_NE(element, nullptr) << error;
    if (element != nullptr)
        element->Reset();
    gameObject.Activate(0);
    return element;
}

#pragma once
// A fresh input manager for each test, in its manager slot, driven the way the window
// messages and the devices drive it: key codes, mouse and joystick values.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

// Stands in for the window that the input devices attach to.
inline int gWindow;

class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterAllClasses();
            return true;
        }();
        (void)registered;
        Object* object = CreateObjectOfClass(InputManager::kClassID, 0, &GetDefaultAllocator(),
                                             ObjectCreationMode::Registered);
        ASSERT_NE(object, nullptr);
        input = static_cast<InputManager*>(object);
        SetManagerInContext(ManagerContext::kInputManager, input);
    }

    void TearDown() override
    {
        if (input != nullptr)
            DestroySingleObject(input);
    }

    // Holds the key through `frames` frames of `dt` seconds each.
    void RunFrames(int frames, float dt)
    {
        for (int i = 0; i < frames; ++i)
        {
            input->UpdateAxes(dt);
            input->NextFrame();
        }
    }

    const InputAxis& AxisNamed(const char* name, int type) const
    {
        for (const InputAxis& axis : input->GetAxes())
            if (axis.m_Name == name && axis.type == type)
                return axis;
        ADD_FAILURE() << "no axis " << name;
        return input->GetAxes().front();
    }

    InputManager* input = nullptr;
};

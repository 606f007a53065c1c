#pragma once
// The device layer of a machine without mouse or joysticks: it opens, follows windows
// and reads, and never has anything to report. Batch mode and the tests run on it.

#include "PlatformDependent/Win/InputDeviceLayer.h"

class NullInputDeviceLayer : public InputDeviceLayer
{
public:
    bool Open(void*) override { return true; }
    void Close() override {}
    void SetWindow(void*, bool) override {}
    void Acquire() override {}
    void Unacquire() override {}
    void Read(InputDeviceReceiver*) override {}
    bool GetCursor(int&, int&, int&) override { return false; }
    bool AreMouseButtonsSwapped() override { return false; }
    const std::vector<InputJoystickDescription>& GetJoysticks() const override { return m_NoJoysticks; }

private:
    const std::vector<InputJoystickDescription> m_NoJoysticks{};
};

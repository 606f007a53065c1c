// A preference store as anything may have written it, read the way the start reads it:
// the saved screen mode switched over a display stand-in, and the stored input bindings
// applied to an input manager. Nothing may crash or overflow, the window keeps a size of
// at least one pixel and the joystick choices stay what digit texts can give.
//
// The input is a list of values (name, type, bytes), written as a well-formed store, so
// that the reads see any value of any type under the names they look for; an input that
// starts with 0xFF is written as the store's file as it is (a damaged store).

#include "PlatformDependent/Win/Registry.h"
#include "PlatformDependent/WinPlayer/Shell/DisplayModes.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorModel.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
const char* const kCompany = "Fuzz Company";
const char* const kProduct = "Fuzz Product";

// The names the reads look for; a selector beyond them takes its bytes as the name.
const char* const kKnownNames[] = {
    "Screenmanager Resolution Width", "Screenmanager Resolution Height", "Screenmanager Is Fullscreen mode",
    "QuarnGraphicsQuality",           "__Input Key PosHorizontal",       "__Input Key NegHorizontal",
    "__Input Key Alt PosHorizontal",  "__Input Key Alt NegHorizontal",   "__Input Joystick Number Stick",
    "__Input Joystick Axis Stick",
};
constexpr size_t kKnownNameCount = sizeof(kKnownNames) / sizeof(kKnownNames[0]);

// One display of a few modes; every switch succeeds but the one to 1024 x 768.
class StandInDisplay : public DisplaySystem
{
public:
    std::vector<SystemDisplayMode> ListModes() override
    {
        return {{640, 480, 60, 32}, {1024, 768, 60, 32}, {1280, 1024, 75, 32}, {768, 1024, 60, 32}};
    }
    SystemDisplayMode GetDesktopMode() override { return {1280, 1024, 60, 32}; }
    ScreenRect GetPrimaryScreen() override { return {0, 0, 1280, 1024}; }
    ScreenRect GetVirtualScreen() override { return {0, 0, 1280, 1024}; }
    bool SetFullscreen(void*, int width, int height, int, int) override { return !(width == 1024 && height == 768); }
    void LeaveFullscreen(void*) override {}
    WindowBorders GetBorders(void*) override { return {4, 24, 4, 4}; }
    void PlaceWindow(void*, bool, int width, int height, int, int) override
    {
        FUZZ_CHECK(width >= 1 && height >= 1);
    }
    bool GetClientSize(void*, int& width, int& height) override
    {
        width = 320;
        height = 240;
        return true;
    }
    bool IsMouseOver(void*) override { return true; }
    void ShowCursor(bool) override {}
    void ConfineCursor(void*, bool) override {}
};

bool FuzzNames(std::string& companyName, std::string& productName)
{
    companyName = kCompany;
    productName = kProduct;
    return true;
}

struct FuzzSetup
{
    FuzzSetup()
    {
        char folder[] = "/tmp/quarn-prefs-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(folder) != nullptr);
        setenv("XDG_CONFIG_HOME", folder, 1);
        SetPlayerPrefsNamesFunction(FuzzNames);
        RegisterAllClasses();
        Object* object =
            CreateObjectOfClass(InputManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
        FUZZ_CHECK(object != nullptr);
        input = static_cast<InputManager*>(object);
        defaultAxes = input->GetAxes();
        InputAxis stick;
        stick.m_Name = "Stick";
        stick.type = InputAxis::kJoystickAxis;
        defaultAxes.push_back(stick);
    }

    InputManager* input = nullptr;
    std::vector<InputAxis> defaultAxes;
};

// name selector, type, length, then that many bytes of data, repeated.
RegistryValues DecodeValues(const std::uint8_t* data, size_t size)
{
    RegistryValues values;
    size_t at = 0;
    while (at + 3 <= size)
    {
        const std::uint8_t selector = data[at];
        const std::uint8_t typeByte = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const std::string bytes(reinterpret_cast<const char*>(data + at + 3), length);
        at += 3 + length;
        RegistryValue value;
        value.name = selector < kKnownNameCount ? kKnownNames[selector] : bytes;
        value.type = static_cast<RegistryValueType>(typeByte % 3 == 0   ? kRegistryString
                                                    : typeByte % 3 == 1 ? kRegistryBinary
                                                                        : kRegistryDword);
        value.data = bytes;
        if (value.type == kRegistryDword)
            value.data.resize(4, '\0');
        if (value.name.empty())
            continue;
        std::string folded = value.name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        values[folded] = value;
    }
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static FuzzSetup setup;
    PlayerPrefsRegistry::DeleteAll();
    const std::string path = GetRegistryStorePath(kCompany, kProduct);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (size > 0 && data[0] == 0xFF)
            file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        else
            file << EncodeRegistryFile(DecodeValues(data, size));
    }

    const SavedScreenMode mode = ReadSavedScreenMode();
    StandInDisplay display;
    DisplayModes modes(display, nullptr);
    int windowToken = 0;
    modes.AttachWindow(&windowToken);
    int width = mode.width;
    int height = mode.height;
    if (modes.SwitchGL(width, height, mode.fullScreen, 0))
        FUZZ_CHECK(modes.GetClientWidth() >= 1 && modes.GetClientHeight() >= 1);

    setup.input->GetAxes() = setup.defaultAxes;
    LoadInputPreferences(*setup.input);
    const InputAxis& stick = setup.input->GetAxes().back();
    FUZZ_CHECK(stick.joyNum >= 0 && stick.axis >= 0);
    return 0;
}

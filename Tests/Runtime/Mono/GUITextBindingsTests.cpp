// GUI texts and textures driven from scripts: anchor and alignment kept to 16 bits, the
// plain properties each on its own field, the material copied once per text, fonts and
// materials set, the texture element's properties, and a destroyed text.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"

// Runs static methods of a script class against one GUI text and one GUI texture on a shared game
// object, and checks both the string the script returns and the native fields behind it. The
// script assembly is loaded once for the suite, while the device, managers, game object and
// components are built anew for each test. Assets that tests create, and material copies they
// provoke, are recorded by instance ID so that teardown can destroy them after the game object.
class GUITextScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/GUITextScripts.dll"});
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
        m_GameObject = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Each component is reset before it is attached. The game object then owns all three, so
        // the pointers queried below are only borrowed.
        for (int classID : {Transform::kClassID, GUIText::kClassID, GUITexture::kClassID})
        {
            auto* component =
                static_cast<Component*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
            component->Reset();
            m_GameObject->AddComponentInternal(component);
        }
        m_Text = m_GameObject->QueryComponent<GUIText>();
        m_Element = m_GameObject->QueryComponent<GUITexture>();
    }

    void TearDown() override
    {
        DestroySingleObject(m_GameObject);
        // IDs are kept rather than pointers because an asset may already be gone; such an ID finds
        // nothing and is skipped. Going backwards destroys a material copy before the material it
        // was made from.
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            if (Object* asset = FindLoadedObjectByInstanceID(*id))
                DestroySingleObject(asset);
        RemoveRenderManagers();
        DestroyGfxDevice();
    }

    template <class T>
    T* CreateAsset(const char* name)
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        object->Reset();
        object->SetName(name);
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

    // The named method must return a string, since the result is cast without a check. An object
    // argument is passed as its wrapper, a value argument as the address of its native value.
    std::string CallElements(const char* method, std::initializer_list<void*> arguments)
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "GUITextScripts", "Elements", method, arguments)));
    }

    GameObject* m_GameObject = nullptr;
    GUIText* m_Text = nullptr;
    GUITexture* m_Element = nullptr;
    std::vector<std::int32_t> m_Assets;
};

TEST_F(GUITextScriptsTest, AnchorAndAlignmentKeepTheirLowSixteenBitsReadBackSignExtended)
{
    struct Case
    {
        std::int32_t anchor, alignment;
        std::int16_t storedAnchor, storedAlignment;
    };
    // Only the low 16 bits survive, read as signed: 65537 is 0x10001 and leaves 1, 0x18000 leaves
    // 0x8000, which is -32768, 70000 leaves 4464, and -65536 leaves 0.
    const Case cases[] = {
        {-1, 65537, -1, 1},
        {4, 2, 4, 2},
        {0x18000, 0x7FFF, -32768, 32767},
        {70000, -65536, static_cast<std::int16_t>(70000 - 65536), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.anchor << " " << c.alignment);
        // The call needs the addresses of non-const integers, so the constant case is copied
        // first.
        std::int32_t anchor = c.anchor, alignment = c.alignment;
        const std::string read = CallElements("AnchorAndAlignment", {GetScriptWrapper(m_Text), &anchor, &alignment});
        EXPECT_EQ(m_Text->m_Anchor, c.storedAnchor);
        EXPECT_EQ(m_Text->m_Alignment, c.storedAlignment);
        EXPECT_EQ(read, std::to_string(c.storedAnchor) + " " + std::to_string(c.storedAlignment));
    }
}

TEST_F(GUITextScriptsTest, EachPropertyReadsAndWritesItsOwnField)
{
    // The numbers all differ, so a getter or setter tied to a neighbour's field would show up
    // here.
    EXPECT_EQ(CallElements("Properties", {GetScriptWrapper(m_Text)}), "\u0142\u20ac A|1.5|7.25|0.4,-3|0");
    EXPECT_EQ(m_Text->m_LineSpacing, 1.5f);
    EXPECT_EQ(m_Text->m_TabSize, 7.25f);
    EXPECT_EQ(m_Text->m_PixelOffset, (Vector2f{0.4f, -3.0f}));
    EXPECT_EQ(m_Text->GetText(), "");
}

TEST_F(GUITextScriptsTest, TheMaterialIsTheTextsOwnCopyMadeOnceFromItsOwnOrItsFontsMaterial)
{
    Material* own = CreateAsset<Material>("Own");
    Material* fontMaterial = CreateAsset<Material>("Glyphs");
    Font* font = CreateAsset<Font>("Face");
    font->SetDefaultMaterial(PPtr<Material>(fontMaterial));
    struct Case
    {
        const char* name;
        Material* material;
        Font* font;
        const char* expected;
    };
    // The first row has both sources, so it also shows that the text's own material wins over the
    // font's. A single "(Instance)" in the second name shows that the second read did not copy the
    // copy.
    const Case cases[] = {
        {"own material", own, font, "Own (Instance)|Own (Instance)|True"},
        {"the font's material", nullptr, font, "Glyphs (Instance)|Glyphs (Instance)|True"},
        // No font and no built-in default font: nothing to copy, and no "Font.mat" either.
        {"nothing", nullptr, nullptr, "null|null|True"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Setting the material again drops the copy left by the previous case; otherwise the
        // font's row would still read "Own (Instance)".
        m_Text->SetMaterial(c.material);
        m_Text->SetFont(c.font != nullptr ? c.font->GetInstanceID() : 0);
        EXPECT_EQ(CallElements("MaterialTwice", {GetScriptWrapper(m_Text)}), c.expected);
        Material* copy = m_Text->GetOwnMaterial();
        if (c.material == nullptr && c.font == nullptr)
        {
            EXPECT_EQ(copy, nullptr);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        // The next case makes the text forget this copy, so it is recorded here for teardown to
        // destroy.
        m_Assets.push_back(copy->GetInstanceID());
        EXPECT_NE(copy, c.material != nullptr ? c.material : fontMaterial);
        EXPECT_EQ(copy->GetShader(), (c.material != nullptr ? c.material : fontMaterial)->GetShader());
    }
    // The suffix went to the copy alone, and the font still refers to the original material.
    EXPECT_STREQ(own->GetName(), "Own");
    EXPECT_EQ(font->GetDefaultMaterial().GetInstanceID(), fontMaterial->GetInstanceID());
}

TEST_F(GUITextScriptsTest, MaterialsAndFontsAreStoredAsGiven)
{
    Material* material = CreateAsset<Material>("Given");
    Font* font = CreateAsset<Font>("Face");
    EXPECT_EQ(CallElements("SetMaterialAndFont", {GetScriptWrapper(m_Text), GetScriptWrapper(material),
                                                  GetScriptWrapper(font)}),
              "Face");
    // Equal IDs mean that setting a material stores the given object itself; in the test above, it
    // was reading that made the copy.
    EXPECT_EQ(m_Text->GetOwnMaterial().GetInstanceID(), material->GetInstanceID());
    EXPECT_EQ(m_Text->GetFont(), font);
    // Null clears both: the font then falls back to the default font, absent here.
    EXPECT_EQ(CallElements("SetMaterialAndFont", {GetScriptWrapper(m_Text), nullptr, nullptr}), "null");
    EXPECT_EQ(m_Text->GetOwnMaterial().GetInstanceID(), 0);
}

TEST_F(GUITextScriptsTest, TheTextureElementsColourTextureAndInsetRoundTrip)
{
    auto* texture = CreateAsset<Texture2D>("Panel");
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatARGB32));
    // The trailing null is the texture read after being unset, which matches the native check
    // below. A negative inset height is kept as given, and 0.25 comes back exactly, which 8-bit
    // channels could not do (63.75 of 255).
    EXPECT_EQ(CallElements("Texture", {GetScriptWrapper(m_Element), GetScriptWrapper(texture)}),
              "1,0.25,0,0.75|Panel|10,20,64,-32|null");
    EXPECT_EQ(m_Element->GetColor(), (ColorRGBAf{1.0f, 0.25f, 0.0f, 0.75f}));
    EXPECT_EQ(m_Element->m_PixelInset, (Rectf{10.0f, 20.0f, 64.0f, -32.0f}));
    EXPECT_EQ(m_Element->GetTexture(), nullptr);
    // The sheet built for the texture stays after the texture is unset.
    EXPECT_NE(m_Element->GetPropertySheet(), nullptr);
}

TEST_F(GUITextScriptsTest, ADestroyedTextRaisesNullReference)
{
    // The wrapper is fetched while the text still exists, because the script destroys it during
    // the call. The script also catches the exception and returns its name, as the call itself is
    // expected to succeed.
    MonoObject* wrapper = GetScriptWrapper(m_Text);
    EXPECT_EQ(CallElements("ReadDestroyed", {wrapper}), "NullReferenceException");
    // The pointer dangles after the call; teardown goes through the game object and does not need
    // it.
    m_Text = nullptr;
}

// Builds a scene from mutated bytes: fonts, textures, text meshes, GUI texts, GUI textures
// and cameras with GUI layers, each read through the fast reader of either byte order or
// the converting reader (older versions included) and awoken; then renders a frame on the
// null device, asks every element for its screen rectangle with and without a camera,
// and every layer for the element under a set of points. Nothing may crash, hang or leak;
// an empty text has an empty rectangle, and a hit is one of the scene's elements.

#include "Fuzz/Runtime/Camera/RenderLayers/GUIElementsFuzzTarget.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/RenderFuzzManagers.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/StoredObjectReading.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// Turns one input into a scene, exercises it and takes it down again. AddRecord handles each
// record: MakeGameObject takes the transform off its front, ReadRecord the mode byte and the
// fields, and the mode's link bits then connect the object to the latest font, texture or built-in
// material before it is awoken. FuzzScene carries the state between these steps, so the order of
// records decides what gets linked. Exercise uses its raw pointers, while teardown goes by its
// instance IDs. At most 24 records of an input are used.
constexpr int kMaxRecords = 24;

// The tree the class writes without references, with its stored version (and that of
// font glyphs) replaced when asked.
TypeTree StoredTree(Object& object, int version)
{
    // Trees are kept per class ID across inputs, so each class's tree is built once, from the
    // first object that asks for it.
    static std::map<int, TypeTree> trees;
    auto found = trees.find(object.GetClassID());
    if (found == trees.end())
    {
        found = trees.emplace(object.GetClassID(), TypeTree()).first;
        BuildTypeTree(object, found->second, kGUIFuzzTransferFlags);
    }
    // The version is changed in a copy; editing the cached tree would carry one record's version
    // over to later ones.
    TypeTree tree = found->second;
    if (version != 0)
    {
        tree.version = version;
        // Walks the tree with an explicit stack. The stored pointers stay valid because no node
        // gains or loses children during the walk.
        std::vector<TypeTree*> pending{&tree};
        while (!pending.empty())
        {
            TypeTree* node = pending.back();
            pending.pop_back();
            // Glyph versions stop at 2 while the root takes the full value: version 3 gives a root
            // of 3 and glyphs of 2.
            if (node->typeName == "CharacterInfo")
                node->version = std::min(version, 2);
            for (TypeTree& child : node->children)
                pending.push_back(&child);
        }
    }
    return tree;
}

// Takes the mode byte off the record and reads the rest into the object.
std::uint8_t ReadRecord(SceneFuzzRecord& record, Object& object)
{
    // An empty record leaves the object with its reset values, and mode 0 means no links.
    if (record.length == 0)
        return 0;
    const std::uint8_t mode = record.bytes[0];
    const bool safe = (mode & kGUIFuzzSafeReader) != 0;
    // Mode 0x0A sets the safe reader bit, and its version bits give 8 >> 2 = 2. Without the safe
    // bit the version bits have no effect and the tree stays empty.
    const TypeTree tree = safe ? StoredTree(object, (mode & kGUIFuzzVersionMask) >> kGUIFuzzVersionShift) : TypeTree();
    ReadFuzzedObject(std::vector<std::uint8_t>(record.bytes + 1, record.bytes + record.length), tree,
                     kGUIFuzzTransferFlags, (mode & kGUIFuzzBigEndian) != 0, safe, object);
    return mode;
}

// For assets that belong to no game object. The ID is recorded at once, so teardown finds the
// asset even if its later set-up fails.
template <class T>
T* Create(std::vector<std::int32_t>& assets)
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    object->Reset();
    assets.push_back(object->GetInstanceID());
    return object;
}

// Bytes a short record lacks keep their defaults, so an empty record gives a 1 × 1 opaque white
// texture. The remainder keeps each side within 1 to 64: bytes 15 and 7 give 16 × 8, and byte 200
// gives 200 % 64 + 1 = 9.
Texture2D* MakeTexture(const SceneFuzzRecord& record, std::vector<std::int32_t>& assets)
{
    std::uint8_t bytes[6] = {0, 0, 255, 255, 255, 255};
    std::memcpy(bytes, record.bytes, std::min(record.length, sizeof(bytes)));
    auto* texture = Create<Texture2D>(assets);
    // On failure the caller keeps its previous latest texture; this one is already in assets and
    // is destroyed with them.
    if (!texture->InitTexture(1 + bytes[0] % 64, 1 + bytes[1] % 64, kTexFormatARGB32))
        return nullptr;
    const ColorRGBAf color{bytes[2] / 255.0f, bytes[3] / 255.0f, bytes[4] / 255.0f, bytes[5] / 255.0f};
    texture->SetPixel(0, 0, 0, color);
    texture->UpdateImageData();
    return texture;
}

// The ID lists drive teardown: gameObjects is filled from the front, newest first, and assets from
// the back. The raw pointers are only for use before teardown begins.
struct FuzzScene
{
    std::vector<std::int32_t> assets;
    std::vector<std::int32_t> gameObjects;
    std::vector<GUIElement*> elements;
    std::vector<GUIText*> texts;
    std::vector<GUILayer*> layers;
    std::vector<Camera*> cameras;
    Font* latestFont = nullptr;
    Texture2D* latestTexture = nullptr;
};

// Consumes the position, and the scale if asked, from the front of the record, so that what
// remains starts at the mode byte. It must therefore run before AddRead.
GameObject& MakeGameObject(FuzzScene& scene, SceneFuzzRecord& record, bool scaled)
{
    const Vector3f position = TakeSceneFuzzPosition(record);
    GameObject& gameObject = CreateGameObject("Fuzz", "Transform", nullptr);
    scene.gameObjects.insert(scene.gameObjects.begin(), gameObject.GetInstanceID());
    auto* transform = gameObject.QueryComponent<Transform>();
    transform->SetLocalPosition(position);
    if (scaled)
        transform->SetLocalScale(TakeSceneFuzzPosition(record));
    return gameObject;
}

// Leaves the component attached but not awoken and hands back the mode, so the caller can set
// links before it activates the game object.
template <class T>
T* AddRead(GameObject& gameObject, SceneFuzzRecord& record, std::uint8_t& mode)
{
    auto* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    component->Reset();
    mode = ReadRecord(record, *component);
    component->CheckConsistency();
    gameObject.AddComponentInternal(component);
    return component;
}

void AddRecord(FuzzScene& scene, SceneFuzzRecord& record)
{
    Material* guiMaterial = GetBuiltinMaterial(BuiltinMaterial::kGUITexture);
    std::uint8_t mode = 0;
    switch (record.kind)
    {
    case kGUIFuzzFont: {
        Font* font = Create<Font>(scene.assets);
        mode = ReadRecord(record, *font);
        // The texture is null when no texture record came before this font.
        if (mode & kGUIFuzzLinkLatest)
            font->m_Texture = scene.latestTexture;
        if (mode & kGUIFuzzLinkMaterial)
            font->SetDefaultMaterial(PPtr<Material>(guiMaterial));
        // The font wakes with its texture and material already set, and only later records can
        // link to it.
        font->AwakeAfterLoad(AwakeMode::FromFile);
        scene.latestFont = font;
        break;
    }
    case kGUIFuzzTexture:
        if (Texture2D* texture = MakeTexture(record, scene.assets))
            scene.latestTexture = texture;
        break;
    case kGUIFuzzTextMesh: {
        GameObject& gameObject = MakeGameObject(scene, record, false);
        auto* renderer =
            static_cast<MeshRenderer*>(CreateObjectOfClass(MeshRenderer::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        renderer->Reset();
        // The renderer is attached first so that it is already beside the text mesh when that
        // wakes. It keeps its reset values; the record's bytes go to the text mesh.
        gameObject.AddComponentInternal(renderer);
        TextMesh* textMesh = AddRead<TextMesh>(gameObject, record, mode);
        if (mode & kGUIFuzzLinkLatest)
            textMesh->SetFont(scene.latestFont);
        gameObject.Activate(0);
        textMesh->AwakeAfterLoad(AwakeMode::FromFile);
        break;
    }
    case kGUIFuzzGUIText: {
        GameObject& gameObject = MakeGameObject(scene, record, true);
        GUIText* text = AddRead<GUIText>(gameObject, record, mode);
        // The null check is needed because the link goes through the font's instance ID, which
        // can't be asked of a null font.
        if ((mode & kGUIFuzzLinkLatest) && scene.latestFont != nullptr)
            text->SetFont(scene.latestFont->GetInstanceID());
        if (mode & kGUIFuzzLinkMaterial)
            text->SetMaterial(guiMaterial);
        gameObject.Activate(0);
        text->AwakeAfterLoad(AwakeMode::FromFile);
        scene.elements.push_back(text);
        scene.texts.push_back(text);
        break;
    }
    case kGUIFuzzGUITexture: {
        GameObject& gameObject = MakeGameObject(scene, record, true);
        GUITexture* element = AddRead<GUITexture>(gameObject, record, mode);
        if (mode & kGUIFuzzLinkLatest)
            element->SetTexture(scene.latestTexture);
        gameObject.Activate(0);
        element->AwakeAfterLoad(AwakeMode::FromFile);
        scene.elements.push_back(element);
        break;
    }
    default: {
        float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        // A short record overwrites only the bytes it has, and the rest keep the full-window
        // default. Six bytes replace x and two bytes of y, leaving no mode byte, so the layer
        // keeps its reset values.
        const std::size_t viewportBytes = std::min(record.length, sizeof(viewport));
        std::memcpy(viewport, record.bytes, viewportBytes);
        record.bytes += viewportBytes;
        record.length -= viewportBytes;
        GameObject& gameObject = CreateGameObject("Fuzz camera", "Transform", "Camera", nullptr);
        scene.gameObjects.insert(scene.gameObjects.begin(), gameObject.GetInstanceID());
        auto* camera = gameObject.QueryComponent<Camera>();
        camera->SetNormalizedViewportRect(Rectf{viewport[0], viewport[1], viewport[2], viewport[3]});
        GUILayer* layer = AddRead<GUILayer>(gameObject, record, mode);
        gameObject.Activate(0);
        layer->AwakeAfterLoad(AwakeMode::FromFile);
        scene.layers.push_back(layer);
        scene.cameras.push_back(camera);
        break;
    }
    }
}

void Exercise(FuzzScene& scene, RenderManager& manager)
{
    UpdateChangedRenderers();
    manager.RenderOnscreenCameras();
    std::vector<Camera*> cameras = scene.cameras;
    // The null entry asks every element once without a camera, even when the scene has no cameras
    // at all.
    cameras.push_back(nullptr);
    for (GUIElement* element : scene.elements)
        for (Camera* camera : cameras)
        {
            (void)element->GetScreenRect(camera);
            (void)element->HitTest(Vector2f{160.0f, 120.0f}, camera);
        }
    // Only texts whose string is empty after reading are checked, and the rectangle must equal
    // zero exactly.
    for (GUIText* text : scene.texts)
        if (text->GetText().empty())
            FUZZ_CHECK(text->GetScreenRect(nullptr) == (Rectf{0.0f, 0.0f, 0.0f, 0.0f}));
    // For the 320 × 240 window these are a corner, the centre, the opposite corner's pixel and a
    // point far outside.
    const Vector2f points[] = {{0.0f, 0.0f}, {160.0f, 120.0f}, {319.0f, 239.0f}, {-5.0f, 1.0e9f}};
    for (GUILayer* layer : scene.layers)
        for (const Vector2f& point : points)
            if (GUIElement* hit = layer->HitTest(point))
                FUZZ_CHECK(std::find(scene.elements.begin(), scene.elements.end(), hit) != scene.elements.end());
}
} // namespace

// libFuzzer calls this once, before the first input; the device made here serves all inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartSceneFuzzing();
    StartNullGfxDevice();
    return 0;
}

// Managers are made afresh for each input and destroyed at its end, so that inputs don't share a
// scene.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RenderManager* manager = MakeRenderFuzzManagers(320.0f, 240.0f).renderManager;

    FuzzScene scene;
    std::size_t at = 0;
    SceneFuzzRecord record;
    for (int count = 0; count < kMaxRecords && NextSceneFuzzRecord(data, size, at, kGUIFuzzRecordKinds, record); ++count)
        AddRecord(scene, record);
    Exercise(scene, *manager);

    // Game objects go before the assets, because their components may still refer to fonts and
    // textures.
    for (std::int32_t id : scene.gameObjects)
        if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
            DestroyGameObjectHierarchyImmediate(*gameObject);
    // Newest first: a font can only link to a texture made before it, so the font is destroyed
    // ahead of its texture.
    for (auto id = scene.assets.rbegin(); id != scene.assets.rend(); ++id)
        if (Object* asset = FindLoadedObjectByInstanceID(*id))
            DestroySingleObject(asset);
    // The element set forgets the destroyed elements.
    GetGUIElementSet().ApplyPending();
    DestroySceneFuzzManagers({ManagerContext::kRenderSettings, ManagerContext::kRenderManager, ManagerContext::kScene});
    return 0;
}

/*
 * Refers to the RegisterClass hook of each listed engine class, so that the linker keeps the
 * object files that define them. The hooks are only stored as addresses and not called here; what
 * matters is that the table and the loop over it survive optimisation.
 */
#include "Runtime/Misc/LinkEngineClasses.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player/Behaviour.h"
#include "Runtime/Misc/Player/BehaviourManager.h"
#include "Runtime/Misc/Player/BuildSettings.h"
#include "Runtime/Misc/Player/DelayedCallManager.h"
#include "Runtime/Misc/Player/NotificationManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/TextAsset.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Shaders/Shader.h"

// A class absent from the table is linked only when something else refers to its source file, so a
// new engine class needs both its header above and its hook here.
void LinkEngineClasses()
{
    // Each register hook is defined beside the class's static initialiser; the volatile
    // stores keep the references, and so the object files, from being dropped.
    static const ClassCallback kRegisterHooks[] = {
        &RenderManager::RegisterClass,      &Scene::RegisterClass,
        &RenderTexture::RegisterClass,      &Texture::RegisterClass,
        &InputManager::RegisterClass,       &TimeManager::RegisterClass,
        &Behaviour::RegisterClass,          &BehaviourManager::RegisterClass,
        &BuildSettings::RegisterClass,      &DelayedCallManager::RegisterClass,
        &NotificationManager::RegisterClass, &PlayerSettings::RegisterClass,
        &QualitySettings::RegisterClass,    &ResourceManager::RegisterClass,
        &TextAsset::RegisterClass,          &Shader::RegisterClass,
        &MonoBehaviour::RegisterClass,      &MonoScript::RegisterClass,
        &MonoManager::RegisterClass,
    };
    // The variable itself is volatile, so the compiler has to carry out each store; with a plain
    // local the loop would have no effect and could be removed together with the table.
    volatile ClassCallback sink = nullptr;
    for (ClassCallback hook : kRegisterHooks)
        sink = hook;
    (void)sink;
}

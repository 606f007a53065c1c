#pragma once
// A behaviour that only test builds of the player know: it logs every frame it is
// updated and the level messages it receives, and can act once at a chosen frame (load a
// level, ask to quit, crash) so that a test drives the real executable through its data alone.

#include "Runtime/Misc/Behaviours/Behaviour.h"

#include <string>

class PlayerTestProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS(PlayerTestProbe, Behaviour, 9502)
    DECLARE_OBJECT_SERIALIZE()

public:
    enum Action
    {
        kNoAction = 0,
        kLoadLevelByIndex = 1,
        kLoadLevelByName = 2,
        kLoadLevelAsyncByName = 3,
        kLoadLevelAdditiveByName = 4,
        // What a script's quit request does: the input manager's quit flag.
        kRequestQuit = 5,
        // A native fault while the script runtime runs.
        kCrash = 6,
    };

    PlayerTestProbe(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PlayerTestProbe() override;

    static void InitializeClass();

    // Logs "probe <label> frame <n> level <loaded level index>" (nothing without a label),
    // keeps its game object on level loads from the first frame when asked, and acts at
    // the action frame.
    void Update() override;

    // Logged with the probe's label; frames are not logged without one.
    std::string m_Label;
    // Marks its game object to survive level loads.
    bool m_KeepOnLoad = false;
    // The probe's own update count at which it acts; 0 never.
    int m_ActionFrame = 0;
    int m_Action = kNoAction;
    int m_LevelIndex = 0;
    std::string m_LevelName;
    // How many quits "OnApplicationQuit" cancels before it lets one through.
    int m_CancelQuits = 0;

private:
    void RunAction();
    static void OnLevelWasLoaded(Object* receiver, int messageID, MessageData& data);
    static void OnApplicationQuit(Object* receiver, int messageID, MessageData& data);

    int m_FrameCount = 0;
};

template <class TransferFunction>
void PlayerTestProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Label, "m_Label");
    transfer.Align();
    transfer.Transfer(m_KeepOnLoad, "m_KeepOnLoad");
    transfer.Align();
    transfer.Transfer(m_ActionFrame, "m_ActionFrame");
    transfer.Transfer(m_Action, "m_Action");
    transfer.Transfer(m_LevelIndex, "m_LevelIndex");
    transfer.Transfer(m_LevelName, "m_LevelName");
    transfer.Align();
    transfer.Transfer(m_CancelQuits, "m_CancelQuits");
}

// Test builds of the player call it so that the probe's class is linked and registered.
void LinkPlayerTestProbe();

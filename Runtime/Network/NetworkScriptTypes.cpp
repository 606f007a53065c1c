/*
 * Checks the managed message info class against the engine's struct by field offsets and size.
 */
#include "Runtime/Network/NetworkScriptTypes.h"

#include "Runtime/Utilities/LogAssert.h"

#include <string>

bool ScriptMessageInfoLayoutMatches(MonoClass* messageInfo)
{
    // Static: the first call's class settles the answer for later calls.
    static const bool matches = [messageInfo] {
        std::string difference;
        if (CheckManagedStructLayout(messageInfo, kScriptNetworkMessageInfoFields, sizeof(ScriptNetworkMessageInfo),
                                     difference))
            return true;
        ErrorString("QuarnEngine.NetworkMessageInfo does not have the layout the engine fills: " + difference);
        return false;
    }();
    return matches;
}

/*
 * Walks the entries forward from a read index that both searches move, so controls must ask in the
 * same order in each event, after a ResetIndex, to get their IDs back.
 */
#include "Runtime/Gui/Rendering/IDList.h"

#include "Runtime/Gui/Rendering/GUIState.h"

int IDList::SkipToControlID(int id)
{
    const int count = static_cast<int>(entries.size());
    for (int i = readIndex < 0 ? 0 : readIndex; i < count; ++i)
    {
        if (entries[static_cast<std::size_t>(i)].id == id)
        {
            readIndex = i;
            return i;
        }
    }
    return count;
}

int IDList::CalculateNextFromHintList(int hint)
{
    const int count = static_cast<int>(entries.size());
    for (int i = readIndex < 0 ? 0 : readIndex; i < count; ++i)
    {
        const Entry& entry = entries[static_cast<std::size_t>(i)];
        if (entry.hint != hint)
            continue;
        if (entry.id != 0)
        {
            readIndex = i + 1;
            return entry.id;
        }
        break;
    }
    const int id = GetGUIState().nextControlID++;
    entries.push_back(Entry{hint, id});
    // Past the end: until the index is reset, further requests append without searching.
    readIndex = static_cast<int>(entries.size());
    return id;
}

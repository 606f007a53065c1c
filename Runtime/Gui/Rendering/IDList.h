#pragma once
// A script's control-ID list: the IDs its GUI code asked for in one event, by hint, so
// that the next event hands the same controls the same IDs. The script object that wraps
// the list keeps the list's address; the list keeps that object's GC handle.

#include <cstdint>
#include <vector>

struct IDList
{
    struct Entry
    {
        int hint;
        int id;
    };

    int readIndex = 0;
    std::vector<Entry> entries;
    // The handle of the wrapping script object; 0 none.
    std::uint32_t scriptHandle = 0;

    // The position of the first entry from the read index on whose ID is id (the read
    // index moves there); the entry count when there is none.
    int SkipToControlID(int id);
    // The ID of the next entry with this hint from the read index on; a new ID from the
    // global counter, appended, when there is none or its ID is 0.
    int CalculateNextFromHintList(int hint);
    void ResetIndex() { readIndex = 0; }
};

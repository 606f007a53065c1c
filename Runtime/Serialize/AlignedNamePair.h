#pragma once
// One entry of a stored name map (a "map" of "pair"): the name, aligned, then the value.
// Name maps read into multimaps go through a vector of these, since the generic pair
// does not align after its first member.

#include <string>

template <class Value>
struct AlignedNamePair
{
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Align();
        transfer.Transfer(second, "second");
    }

    std::string first;
    Value second;
};

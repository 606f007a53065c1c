#pragma once
// The six transfer entries of an engine class, all running the class's one Transfer
// routine. Used in the class's source file after the routine's definition:
// IMPLEMENT_OBJECT_SERIALIZE(Camera). The converting reader and the tree builder see
// the object under a root field "Base" whose type name is the class name.

#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

template <class T>
void TransferObjectRoot(T& object, TypeTreeBuilder& transfer)
{
    transfer.BeginField("Base", T::GetClassStringStatic(), &object, 0);
    object.Transfer(transfer);
    transfer.EndField();
}

template <class T>
void TransferObjectRoot(T& object, SafeBinaryRead& transfer)
{
    if (transfer.BeginField("Base", T::GetClassStringStatic(), nullptr) == SafeBinaryRead::kNotFound)
        return;
    object.Transfer(transfer);
    transfer.EndField();
}

#define IMPLEMENT_OBJECT_SERIALIZE(NAME)                                                   \
    void NAME::VirtualTransfer(PPtrRemapTransfer& transfer) { Transfer(transfer); }        \
    void NAME::VirtualTransfer(FastBinaryRead& transfer) { Transfer(transfer); }           \
    void NAME::VirtualTransfer(FastBinaryReadSwapped& transfer) { Transfer(transfer); }    \
    void NAME::VirtualTransfer(BinaryWrite& transfer) { Transfer(transfer); }              \
    void NAME::VirtualTransfer(SafeBinaryRead& transfer) { TransferObjectRoot(*this, transfer); } \
    void NAME::VirtualTransfer(TypeTreeBuilder& transfer) { TransferObjectRoot(*this, transfer); }

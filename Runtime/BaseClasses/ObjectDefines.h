#pragma once
// Declaration helpers that every registered class uses, so that its class ID, names,
// register hook and factory are spelled once.

// In the class body. The type name (the class's pointer type) also names the class's
// pointer type as a message parameter, so it must be unique per class.
#define DECLARE_OBJECT_CLASS(NAME, BASE, CLASS_ID)                   \
public:                                                              \
    typedef BASE Super;                                              \
    static constexpr int kClassID = CLASS_ID;                        \
    static int GetClassIDStatic() { return CLASS_ID; }               \
    static const char* GetClassStringStatic() { return #NAME; }      \
    static const char* GetTypeNameStatic() { return #NAME "*"; }     \
    static void RegisterClass();                                     \
    int GetClassID() const override { return CLASS_ID; }

// In the class's source file. The register hook makes sure the base is registered
// first, then records the class.
#define IMPLEMENT_OBJECT_CLASS_WITH_FACTORY(NAME, FACTORY, IS_ABSTRACT)                                         \
    void NAME::RegisterClass()                                                                                  \
    {                                                                                                           \
        if (FindClassRecord(Super::kClassID) == nullptr)                                                        \
            Super::RegisterClass();                                                                             \
        RegisterClassRecord(kClassID, Super::kClassID, #NAME, GetTypeNameStatic(), static_cast<int>(sizeof(NAME)), \
                            FACTORY, IS_ABSTRACT);                                                              \
    }

#define IMPLEMENT_OBJECT_CLASS(NAME) IMPLEMENT_OBJECT_CLASS_WITH_FACTORY(NAME, &ProduceObject<NAME>, false)
#define IMPLEMENT_ABSTRACT_OBJECT_CLASS(NAME) IMPLEMENT_OBJECT_CLASS_WITH_FACTORY(NAME, nullptr, true)

// In the class body of a class with serialized fields: one transfer routine, reached
// through the six back-end entries of Object. The routine first runs Super::Transfer,
// then its own fields. IMPLEMENT_OBJECT_SERIALIZE (NAME), which lives with the
// back-ends, defines the six entries: SafeBinaryRead and TypeTreeBuilder wrap the
// routine in a root field "Base" whose type name is the class name, the others run it
// directly.
#define DECLARE_OBJECT_SERIALIZE()                                   \
public:                                                              \
    template <class TransferFunction>                                \
    void Transfer(TransferFunction& transfer);                       \
    void VirtualTransfer(PPtrRemapTransfer& transfer) override;      \
    void VirtualTransfer(FastBinaryRead& transfer) override;         \
    void VirtualTransfer(FastBinaryReadSwapped& transfer) override;  \
    void VirtualTransfer(BinaryWrite& transfer) override;            \
    void VirtualTransfer(SafeBinaryRead& transfer) override;         \
    void VirtualTransfer(TypeTreeBuilder& transfer) override;

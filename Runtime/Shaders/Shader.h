#pragma once
// A shader asset: shader-language source text kept as a text asset. Parsing the text
// into passes belongs to the shader-language runtime, which has not landed: a Shader
// holds its text and name only, and loads from data with the text-asset fields.

#include "Runtime/Misc/TextAsset.h"

class Shader : public TextAsset
{
    DECLARE_OBJECT_CLASS(Shader, TextAsset, 48)
    DECLARE_OBJECT_SERIALIZE()

public:
    Shader(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Shader() override;

    // The hidden default shader, made on the first request; the engine's start with
    // graphics asks once, so that it exists before any level loads. Made again after the
    // shutdown destroyed it.
    static Shader* GetDefault();
    // Parses every shader again after the graphics context was made anew. Shaders keep no
    // parsed form yet, so there is nothing to redo.
    static void ReloadAllShaders();
};

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

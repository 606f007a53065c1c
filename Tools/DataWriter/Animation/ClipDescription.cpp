#include "Tools/DataWriter/Animation/ClipDescription.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"

namespace
{
typedef nlohmann::ordered_json Json;

bool IsSet(const Json& values, const char* field)
{
    const Json* value = values.contains(field) ? &values[field] : nullptr;
    return value != nullptr && ((value->is_boolean() && value->get<bool>()) ||
                                (value->is_number() && value->get<double>() != 0.0));
}

// The clip is read from its plain form and written through its own transfer, so its
// compressed records come from the engine's codec. The other fields keep their described
// values (pointers among them, which a write outside a file could not name).
bool EncodeDescribedClip(const TypeTree& tree, const Json& described, Bytes& native, std::string& error)
{
    if (!IsSet(described, "m_Compressed"))
        return EncodeStoredValues(tree, described, native, error);
    Json values = described;
    values["m_Compressed"] = false;
    Bytes plain;
    if (!EncodeStoredValues(tree, values, plain, error))
        return false;
    Object* object = CreateObjectOfClass(AnimationClip::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    auto* clip = dynamic_cast<AnimationClip*>(object);
    if (clip == nullptr)
    {
        error = "an animation clip cannot be created";
        if (object != nullptr)
            DeleteObjectWithAllocator(object);
        return false;
    }
    ReadObjectFromBuffer(*clip, plain, kSerializeGameRelease);
    clip->SetCompressed(true);
    Bytes compressed;
    WriteObjectToBuffer(*clip, compressed, kSerializeGameRelease);
    DeleteObjectWithAllocator(clip);
    Json written;
    if (!DecodeStoredValues(tree, compressed.data(), static_cast<std::int64_t>(compressed.size()), false, 0, written,
                            error))
        return false;
    for (const char* field : {"m_Compressed", "m_RotationCurves", "m_CompressedRotationCurves"})
        values[field] = written[field];
    return EncodeStoredValues(tree, values, native, error);
}
} // namespace

void RegisterClipDescription()
{
    RegisterStoredObjectEncoder(AnimationClip::kClassID, &EncodeDescribedClip);
}

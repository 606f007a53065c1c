// QuarnEngine.WWW: a handle object whose first field points to the native download, of
// which the managed object holds one reference until DestroyWWW lets it go.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Export/WWW/DownloadAssetBundle.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Export/WWW/WWWCached.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecoding.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Video/MovieTexture.h"

#include <cstring>

namespace
{
// Texture formats that ask the decoder to compress: the DXT formats.
constexpr int kFirstCompressedFormat = 10;
constexpr int kLastCompressedFormat = 12;
// An Ogg Vorbis clip as the kit knows it.
constexpr int kOggVorbisSoundType = 14;
constexpr int kOggVorbisSoundFormat = 2;

WWW* DownloadOf(MonoObject* self)
{
    return self != nullptr ? ReadFirstField<WWW*>(self) : nullptr;
}

void SetDownloadOf(MonoObject* self, WWW* download)
{
    WriteFirstField(self, download);
}

// A new registered object of the class for a script; null when it cannot be made.
template <class T>
T* CreateForScript()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
}

WWW& DownloadOrRaise(MonoObject* self)
{
    WWW* download = DownloadOf(self);
    if (download == nullptr)
        RaiseNullReferenceFormatted("WWW class has already been disposed.");
    return *download;
}

// The data accessors' shared start: a disposed object raises; a cached download's data
// serves asset bundles only.
WWW* DataDownloadOrRaise(MonoObject* self)
{
    WWW& download = DownloadOrRaise(self);
    if (download.GetKind() == WWWCached::kKind)
    {
        ErrorString(kCachedDataError);
        return nullptr;
    }
    return &download;
}

void ReleaseDownload(void* download)
{
    static_cast<WWW*>(download)->Release();
}

MonoString* DataAsString(WWW& download)
{
    if (!download.CheckDataAccess())
        return CStringToScriptString("");
    const int size = download.GetSize();
    return CharsToScriptString(reinterpret_cast<const char*>(download.GetData()), std::size_t(size));
}

// The text behind the URL's last "/".
std::string LastPathComponent(const std::string& url)
{
    const std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}
} // namespace

namespace script_bindings
{
void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* iHeaders)
{
    // Name, value pairs; an odd last element is ignored, a later equal name replaces the value.
    WWWHeaders headers;
    const std::uint32_t count = ScriptArrayLength(iHeaders);
    MonoString** texts = count != 0 ? ScriptArrayElements<MonoString*>(iHeaders) : nullptr;
    for (std::uint32_t i = 0; i + 1 < count; i += 2)
        headers[ScriptStringToStdString(texts[i])] = ScriptStringToStdString(texts[i + 1]);
    const std::uint32_t length = ScriptArrayLength(postData);
    const void* bytes = postData != nullptr ? static_cast<const void*>(ScriptArrayElements<std::uint8_t>(postData))
                                            : nullptr;
    const std::string text = ScriptStringToStdString(url);
    WWW* download = WWW::Create(text.c_str(), bytes, postData != nullptr ? int(length) : -1, headers);
    download->Retain();
    // A second InitWWW lets go of the first download rather than leak it.
    if (WWW* previous = DownloadOf(self))
        previous->Release();
    SetDownloadOf(self, download);
}

void WWW_ctor(MonoObject* self, MonoString* url, std::int32_t version)
{
    const std::string text = ScriptStringToStdString(url);
    WWW* download = new WWWCached(text.c_str(), version);
    download->Retain();
    if (WWW* previous = DownloadOf(self))
        previous->Release();
    SetDownloadOf(self, download);
}

void WWW_DestroyWWW(MonoObject* self, ScriptBool cancel)
{
    WWW* download = DownloadOf(self);
    if (download == nullptr)
        return;
    // The field is cleared first, so the handle lets go of its reference only once.
    SetDownloadOf(self, nullptr);
    if (cancel != 0)
        download->Cancel();
    // The finalizer runs on the runtime's own thread, where the release waits for the main thread.
    if (IsMainThread())
        download->Release();
    else
        QueueReleaseOnMainThread(&ReleaseDownload, download);
}

MonoString* WWW_get_data(MonoObject* self)
{
    WWW* download = DataDownloadOrRaise(self);
    return download != nullptr ? DataAsString(*download) : CStringToScriptString("");
}

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW* download = DataDownloadOrRaise(self);
    if (download == nullptr)
        return nullptr;
    MonoClass* byteClass = CachedManagedClass(&ManagedClassCache::systemByte);
    if (!download->CheckDataAccess())
        return NewScriptArrayFromData(nullptr, 0, byteClass);
    const int size = download->GetSize();
    return NewScriptArrayFromData(download->GetData(), std::size_t(size), byteClass);
}

std::int32_t WWW_get_size(MonoObject* self)
{
    WWW& download = DownloadOrRaise(self);
    return download.CheckDataAccess() ? download.GetSize() : 0;
}

MonoString* WWW_get_error(MonoObject* self)
{
    WWW* download = DownloadOf(self);
    if (download == nullptr)
        return CStringToScriptString("WWW request was cancelled");
    const std::string error = download->GetError();
    return error.empty() ? nullptr : StdStringToScriptString(error);
}

MonoObject* WWW_get_texture(MonoObject* self)
{
    WWW* download = DataDownloadOrRaise(self);
    if (download == nullptr)
        return nullptr;
    // Not awoken: that would upload a texture without image data. Loading the image
    // uploads it once, with its pixels.
    auto* texture = CreateForScript<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    if (download->CheckDataAccess())
    {
        const int size = download->GetSize();
        LoadImageIntoTexture(*texture, download->GetData(), std::size_t(size), 0);
    }
    return MakeScriptWrapper(*texture);
}

void WWW_LoadImageIntoTexture(MonoObject* self, MonoObject* tex)
{
    WWW* download = DataDownloadOrRaise(self);
    if (download == nullptr || !download->CheckDataAccess())
        return;
    Texture2D& texture = ScriptWrapperToNativeOrRaise<Texture2D>(tex);
    const int format = texture.GetTextureFormat();
    const bool compress = format >= kFirstCompressedFormat && format <= kLastCompressedFormat;
    const int size = download->GetSize();
    LoadImageIntoTexture(texture, download->GetData(), std::size_t(size), compress ? 1 : 0);
}

MonoObject* WWW_get_oggVorbis(MonoObject* self)
{
    WWW* download = DataDownloadOrRaise(self);
    if (download == nullptr || !download->CheckDataAccess())
        return nullptr;
    auto* clip = CreateForScript<AudioClip>();
    if (clip == nullptr)
        return nullptr;
    clip->AwakeAfterLoad(AwakeMode::Instantiated);
    clip->SetName(LastPathComponent(download->GetUrl()).c_str());
    KeepObjectOnLevelLoad(clip);
    const int size = download->GetSize();
    if (!clip->SetAudioData(download->GetData(), std::size_t(size), true, true, false, kOggVorbisSoundType,
                            kOggVorbisSoundFormat))
    {
        DestroySingleObject(clip);
        return nullptr;
    }
    return MakeScriptWrapper(*clip);
}

// A clip that streams the download's Ogg Vorbis bytes while they arrive; it retains the download.
MonoObject* WWW_get_audioClip(MonoObject* self)
{
    WWW* download = DataDownloadOrRaise(self);
    if (download == nullptr)
        return nullptr;
    auto* clip = CreateForScript<AudioClip>();
    if (clip == nullptr)
        return nullptr;
    clip->AwakeAfterLoad(AwakeMode::Instantiated);
    clip->SetDownload(download);
    return MakeScriptWrapper(*clip);
}

// A movie texture that plays the download's movie while it arrives.
MonoObject* WWW_get_movie(MonoObject* self)
{
    WWW* download = DataDownloadOrRaise(self);
    if (download == nullptr)
        return nullptr;
    auto* movie = CreateForScript<MovieTexture>();
    if (movie == nullptr)
        return nullptr;
    movie->SetStreamSource(download);
    movie->AwakeAfterLoad(AwakeMode::Instantiated);
    KeepObjectOnLevelLoad(movie);
    return MakeScriptWrapper(*movie);
}

// The bundle of the download's stream, kept over level loads while the world plays.
MonoObject* WWW_get_assetBundle(MonoObject* self)
{
    WWW& download = DownloadOrRaise(self);
    if (!download.CheckDataAccess())
        return nullptr;
    AssetBundle* bundle = GetAssetBundleOfDownload(download);
    if (bundle == nullptr)
        return nullptr;
    KeepObjectOnLevelLoad(bundle);
    return MakeScriptWrapper(*bundle);
}

ScriptBool WWW_get_isDone(MonoObject* self)
{
    return ToScriptBool(DownloadOrRaise(self).IsDone());
}

MonoString* WWW_GetURL(MonoString* url)
{
    const std::string text = ScriptStringToStdString(url);
    WWW* download = WWW::Create(text.c_str(), nullptr, -1, WWWHeaders());
    download->Retain();
    MonoString* result = DataAsString(*download);
    download->Release();
    return result;
}

float WWW_get_progress(MonoObject* self)
{
    return DownloadOrRaise(self).GetProgress();
}

float WWW_get_uploadProgress(MonoObject* self)
{
    return DownloadOrRaise(self).GetUploadProgress();
}

void WWW_LoadQuarnWeb(MonoObject* self)
{
    WWW& download = DownloadOrRaise(self);
    if (download.CheckDataAccess())
        ErrorString(std::string("Requested loading quarn web file ") + MaskUrlCredentials(download.GetUrl()) +
                    ". This will only be loaded in the plexon.");
}

MonoString* WWW_get_url(MonoObject* self)
{
    return CStringToScriptString(DownloadOrRaise(self).GetUrl());
}

std::int32_t WWW_get_threadPriority(MonoObject* self)
{
    return DownloadOrRaise(self).GetThreadPriority();
}

void WWW_set_threadPriority(MonoObject* self, std::int32_t value)
{
    DownloadOrRaise(self).SetThreadPriority(value);
}
} // namespace script_bindings

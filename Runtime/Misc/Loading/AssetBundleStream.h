#pragma once
// The stream a bundle was opened from. The stream library sits above this one, so the
// bundle knows it only through this interface; the bundle holds one reference to it.

#include <string>
#include <vector>

class AssetBundleStream
{
public:
    // Drops the bundle's reference.
    virtual void Release() = 0;
    // The names of the files the stream holds.
    virtual std::vector<std::string> GetFileNames() const = 0;
    // True when the files lie in the download cache rather than in memory.
    virtual bool FilesLieInCache() const = 0;

protected:
    virtual ~AssetBundleStream() = default;
};

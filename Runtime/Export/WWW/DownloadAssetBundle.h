#pragma once
// The asset bundle of a finished download: the files of its web-data stream opened as
// memory files under their own names, and the directory object of the first of them.

class AssetBundle;
class WWW;

// Waits for the download, then gives the bundle its stream made before, or opens the
// stream's files and gives the bundle they hold (a new empty one when the first file holds
// none). The bundle holds the stream; the stream remembers the bundle. Null, with the error
// logged, when the download has no stream in memory, the stream holds no bundle's files, or
// a file of the same name is already open.
AssetBundle* GetAssetBundleOfDownload(WWW& download);

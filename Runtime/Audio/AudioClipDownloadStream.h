#pragma once
// The audio kit's file callbacks over a running download: the kit reads the received
// bytes as a file while more arrive. The download is the file's name and the sound's user
// data; every read takes the download's data lock, as its buffer moves while it grows.

class WWW;

// Not ready (56) until the received bytes begin with an Ogg Vorbis identification page.
int AudioClipStreamOpen(const void* name, unsigned* fileSize, void** handle, void** userData);
int AudioClipStreamClose(void* handle, void* userData);
// At the received end: end of file once the download is done; before that what has come,
// or not ready (56) when nothing has.
int AudioClipStreamRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
// Refused (20) past the estimated size: received bytes over progress, unknown (no limit)
// while the progress is 0.
int AudioClipStreamSeek(void* handle, unsigned position, void* userData);

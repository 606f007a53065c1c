#pragma once
// OpenAL Soft probes ALSA for the default device; without a sound card ALSA prints its
// configuration errors to standard error. The kit's silent log level silences them too.

// Replaces ALSA's error printer with one that prints nothing, when ALSA is installed.
void SilenceAlsaErrorOutput();

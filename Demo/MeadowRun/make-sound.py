#!/usr/bin/env python3
# Writes the pickup sound, Sounds/Pickup.wav: a tenth of a second of a rising square-wave
# blip that fades out, 16-bit mono at 22050 Hz. Made with integers only, so every machine
# writes the same bytes; the committed file is this script's output.
# Usage: python3 make-sound.py [FILE]   (default: Sounds/Pickup.wav beside this script)
import os
import sys
import wave

RATE = 22050
SAMPLES = RATE // 10
PEAK = 12000

path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "Sounds", "Pickup.wav")
frames = bytearray()
phase = 0
for i in range(SAMPLES):
    # The half period shrinks from 16 to 8 samples: about 690 Hz rising to 1380 Hz.
    half = 16 - (8 * i) // SAMPLES
    phase += 1
    if phase >= 2 * half:
        phase = 0
    level = PEAK * (SAMPLES - i) // SAMPLES
    frames += (level if phase < half else -level).to_bytes(2, "little", signed=True)

with wave.open(path, "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(bytes(frames))

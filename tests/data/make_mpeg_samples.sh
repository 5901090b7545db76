#!/usr/bin/env bash
# Makes the small MP3 files of this folder: two seconds of generated tones encoded with
# lame in the ways the audio analysis has to tell apart. The files are committed; run this
# again only to remake them (lame 3.100 made the committed ones).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tone <file> <sample rate> <channels>: two seconds, 440 Hz left (and mono), 660 Hz right.
tone() {
  /usr/bin/python3 - "$@" <<'PY'
import math, struct, sys, wave
path, rate, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
frames = bytearray()
for i in range(2 * rate):
    t = i / rate
    for f in (440.0, 660.0)[:channels]:
        frames += struct.pack('<h', int(12000 * math.sin(2 * math.pi * f * t)))
with wave.open(path, 'wb') as w:
    w.setnchannels(channels)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(bytes(frames))
PY
}

tone "$work/s44.wav" 44100 2
tone "$work/m44.wav" 44100 1
tone "$work/s22.wav" 22050 2
tone "$work/m11.wav" 11025 1

enc() { lame --silent --noreplaygain "$@"; }

# Constant 128 kbit/s, joint stereo, with the Info header lame writes by default.
enc -b 128 -m j "$work/s44.wav" cbr128_joint_stereo_info.mp3
# Constant 128 kbit/s, plain stereo, no Info header (-t).
enc -b 128 -m s -t "$work/s44.wav" cbr128_stereo_no_info.mp3
# Variable rate, joint stereo: a Xing header.
enc -V 2 -m j "$work/s44.wav" vbr_joint_stereo.mp3
# Variable rate, mono (Xing behind 17 bytes of side information), with an ID3v2 tag in
# front and an ID3v1.1 tag (a track number) at the end.
enc -V 5 -m m --add-id3v2 --tt "Sine" --ta "Generator" --tn 3 "$work/m44.wav" vbr_mono_tagged.mp3
# MPEG-2: constant 64 kbit/s at 22050 Hz, no Info header.
enc -b 64 -m j -t "$work/s22.wav" mpeg2_cbr64_22050_no_info.mp3
# MPEG-2.5: variable rate at 11025 Hz, mono (Xing behind 9 bytes of side information).
enc -V 6 -m m "$work/m11.wav" mpeg25_vbr_mono_11025.mp3

ls -l ./*.mp3

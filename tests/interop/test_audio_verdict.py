"""The module's check whether a file holds MPEG audio, on real files made at run time: images,
WAV, AIFF, FLAC (bare and behind an ID3v2 tag), Ogg, M4A and ZIP files, an empty file and
random bytes are not MPEG audio; lame and ffmpeg streams (CBR, VBR, ABR, MPEG-1, 2 and 2.5,
mono and stereo, layer 2 too), bare and tagged by mutagen, eyeD3 and ffmpeg, are.

ffprobe is the oracle for "is it MPEG audio": it must pick its MPEG audio demuxer for exactly
the files the module takes for MPEG audio.
"""

import json
import os
import random
import subprocess
import unittest
import zipfile

import tool_tags
from interop_support import STREAMS, StreamCase, make_wav, run


def verdict(path):
    out = json.loads(run([os.environ["TAGPROBE"], "audio", path]))
    if "fault" in out:
        raise AssertionError(f"the audio check of {path} ended in a fault: {out['fault']}")
    return out["mpeg"], out["looks_like"]


def ffprobe_format(path):
    """ffprobe's demuxer for the file, or None when it recognises none."""
    done = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "json", path],
                          capture_output=True)
    if done.returncode != 0:
        return None
    return json.loads(done.stdout)["format"]["format_name"]


class AudioVerdict(StreamCase):
    stream_names = tuple(s.name for s in STREAMS)

    def ffmpeg(self, name, *args, source=None):
        path = os.path.join(self.dir, name)
        inputs = ["-i", source] if source else []
        run(["ffmpeg", "-v", "error", "-y", *inputs, *args, path])
        return path

    def expect(self, path, mpeg, looks_like=""):
        with self.subTest(file=os.path.basename(path)):
            self.assertEqual(verdict(path), (mpeg, looks_like))
            self.assertEqual(ffprobe_format(path) == "mp3", mpeg, ffprobe_format(path))

    def test_other_formats_are_named_and_not_audio(self):
        red = ["-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1"]
        self.expect(self.ffmpeg("red.png", *red), False, "a PNG image")
        self.expect(self.ffmpeg("red.jpg", *red), False, "a JPEG image")
        self.expect(self.ffmpeg("red.gif", *red), False, "a GIF image")

        wav = os.path.join(self.dir, "tone.wav")
        make_wav(wav, 44100, 2, 1.0, seed=11)
        self.expect(wav, False, "a WAV file")
        self.expect(self.ffmpeg("tone.aiff", source=wav), False, "an AIFF file")
        flac = self.ffmpeg("tone.flac", "-c:a", "flac", source=wav)
        self.expect(flac, False, "a FLAC file")
        self.expect(self.ffmpeg("tone.ogg", "-c:a", "libvorbis", source=wav), False, "an Ogg file")
        self.expect(self.ffmpeg("tone.opus", "-c:a", "libopus", source=wav), False, "an Ogg file")
        self.expect(self.ffmpeg("tone.m4a", "-c:a", "aac", source=wav), False, "an MP4 file")

        # mutagen puts an ID3v2 tag in front of any file it is asked to: the FLAC signature
        # then stands behind it.
        import mutagen.id3 as m
        tagged = os.path.join(self.dir, "tagged.flac")
        with open(flac, "rb") as src, open(tagged, "wb") as dst:
            dst.write(src.read())
        t = m.ID3()
        t.add(m.TIT2(encoding=3, text=["FLAC behind a tag"]))
        t.add(m.APIC(encoding=3, mime="image/png", type=3, desc="cover", data=tool_tags.PICTURE))
        t.save(tagged, v2_version=3)
        with open(tagged, "rb") as f:
            self.assertEqual(f.read(3), b"ID3")
        self.expect(tagged, False, "a FLAC file")

        archive = os.path.join(self.dir, "songs.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.write(self.streams["cbr128_joint_info"], "song.mp3")
        self.assertEqual(verdict(archive), (False, "a ZIP archive"))

    def test_empty_and_random_files_are_not_audio(self):
        empty = os.path.join(self.dir, "empty.mp3")
        open(empty, "wb").close()
        self.expect(empty, False, "an empty file")
        # Not named .mp3: ffprobe falls back on the extension where the bytes tell it nothing.
        for seed in (1, 2, 3):
            noise = os.path.join(self.dir, f"noise{seed}.bin")
            rng = random.Random(seed)
            with open(noise, "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(300_000)))
            self.expect(noise, False)

    def test_lame_and_ffmpeg_streams_are_audio_bare_and_tagged(self):
        for name, path in self.streams.items():
            self.expect(path, True)
            tagged = os.path.join(self.dir, f"{name}.mutagen.mp3")
            with open(path, "rb") as src, open(tagged, "wb") as dst:
                dst.write(src.read())
            tool_tags.tag_with_mutagen(tagged, 4, with_v1=True)
            self.expect(tagged, True)
            self.expect(self.ffmpeg(f"{name}.ffmpeg.mp3", "-c", "copy", "-metadata", "title=T",
                                    "-write_id3v1", "1", source=path), True)

        wav = os.path.join(self.dir, "tone.wav")
        make_wav(wav, 44100, 2, 2.0, seed=12)
        abr = os.path.join(self.dir, "abr.mp3")
        run(["lame", "--quiet", "--abr", "128", wav, abr])
        self.expect(abr, True)
        eyed3 = os.path.join(self.dir, "abr.eyed3.mp3")
        with open(abr, "rb") as src, open(eyed3, "wb") as dst:
            dst.write(src.read())
        tool_tags.tag_with_eyed3(eyed3, "2.3")
        self.expect(eyed3, True)
        encodes = {
            "ff_cbr.mp3": ("-c:a", "libmp3lame", "-b:a", "128k"),
            "ff_vbr.mp3": ("-c:a", "libmp3lame", "-q:a", "4"),
            "ff_22050_mono.mp3": ("-c:a", "libmp3lame", "-ar", "22050", "-ac", "1", "-b:a", "48k"),
            "ff_11025.mp3": ("-c:a", "libmp3lame", "-ar", "11025", "-b:a", "32k"),
            "ff_shine.mp3": ("-c:a", "libshine", "-b:a", "128k"),
            "ff_layer2.mp2": ("-c:a", "mp2", "-b:a", "192k"),
        }
        for name, args in encodes.items():
            self.expect(self.ffmpeg(name, *args, source=wav), True)

        # A stream cut in the middle of a frame is still audio: the runs in front of the cut
        # line up.
        cut = os.path.join(self.dir, "cut.mp3")
        with open(abr, "rb") as src, open(cut, "wb") as dst:
            dst.write(src.read()[:5001])
        self.expect(cut, True)


if __name__ == "__main__":
    unittest.main()

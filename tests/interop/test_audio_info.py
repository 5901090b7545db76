"""ReadMpegInfo against ffprobe and mutagen, on lame streams of MPEG-1, 2 and 2.5, CBR and VBR,
mono, stereo, joint stereo and dual channel, bare and behind a large ID3v2 tag with an ID3v1
tag at the end.

Sample rate and channel mode must be equal; the bit rate equal for CBR and within 1 kbit/s
for VBR, whose rate is an average that each tool computes its own way; the play length within
one second (the tools leave out the encoder's delay and padding, the module does not).
"""

import json
import os
import struct
import unittest

import tool_tags
from interop_support import STREAMS, StreamCase, read_bytes, read_tag, probe_read, run

MUTAGEN_MODES = {0: "Stereo", 1: "Joint stereo", 2: "Dual channel", 3: "Mono"}


def ffprobe(path):
    out = json.loads(run(["ffprobe", "-v", "error", "-show_entries",
                          "stream=sample_rate,channels,bit_rate:format=duration", "-of", "json", path]))
    stream = out["streams"][0]
    return {"rate": int(stream["sample_rate"]), "channels": stream["channels"],
            "bitrate": int(stream["bit_rate"]), "length": float(out["format"]["duration"])}


def xing_counts(data, start):
    """Frame and byte counts of the Xing/Info header in the first frame at start, or None."""
    b1, b3 = data[start + 1], data[start + 3]
    mpeg1 = (b1 >> 3) & 3 == 3
    mono = b3 >> 6 == 3
    at = start + 4 + ((17 if mono else 32) if mpeg1 else (9 if mono else 17))
    if data[at:at + 4] not in (b"Xing", b"Info"):
        return None
    assert data[at + 7] & 3 == 3, "a header without both counts"
    return struct.unpack(">II", data[at + 8:at + 16])


class AudioInfo(StreamCase):
    stream_names = tuple(s.name for s in STREAMS)
    # The averages differ by the first frame: it holds the Xing/Info header and no audio;
    # its bytes are in the header's byte count but the frame is not in its frame count.
    # mutagen leaves those bytes out, ffprobe and the module (bytes / frames) keep them. Eight
    # seconds keep that share, rounding included, below 1 kbit/s.
    seconds = 8.0

    def check(self, stream, path, v2_version=-1, v1_version=-1, remuxed=False):
        info = probe_read(path)["mpeg"]
        self.assertTrue(info["ok"])
        info = info["info"]
        ff = ffprobe(path)
        from mutagen.mp3 import MP3
        mu = MP3(path).info
        data = read_bytes(path)
        tag = read_tag(data)
        first = tag.total if tag else 0
        self.assertEqual(data[first], 0xFF)

        self.assertEqual(info["Version"], stream.mpeg_version)
        self.assertEqual(info["Frequency"], ff["rate"])
        self.assertEqual(info["Frequency"], mu.sample_rate)
        self.assertEqual(info["Frequency"], stream.rate)
        self.assertEqual(info["ChannelMode"], MUTAGEN_MODES[mu.mode])
        self.assertEqual(ff["channels"], 1 if stream.mode == "Mono" else 2)
        if remuxed:
            # The mode and flags are those of the first frame header. ffmpeg's own first frame
            # says "Stereo" for any two-channel stream, not original, without CRC; mutagen
            # reads it the same way, while the audio frames behind it keep lame's header.
            self.assertEqual(info["ChannelMode"], "Mono" if stream.mode == "Mono" else "Stereo")
            self.assertEqual((info["UsesCRC"], info["Copyrighted"], info["Original"], info["Emphasis"]),
                             (mu.protected, False, False, False))
        else:
            self.assertEqual(info["ChannelMode"], stream.mode)
            self.assertEqual(info["UsesCRC"], stream.crc)
            self.assertEqual(info["UsesCRC"], mu.protected)
            # lame marks its streams original, not copyrighted, without emphasis.
            self.assertEqual((info["Copyrighted"], info["Original"], info["Emphasis"]), (False, True, False))

        samples = 1152 if stream.mpeg_version.startswith("version 1 ") else 576
        counts = xing_counts(data, first)
        self.assertEqual(counts is not None, stream.info_header or remuxed)
        if counts:
            # An Info header (what lame puts in a CBR stream) counts like a Xing header: the
            # file reports IsVBR and the average rate from the header's counts, which include
            # the header frame's bytes but not the frame itself. So a 128 kbit/s CBR stream can
            # report 129; mutagen and ffprobe take the frame header's rate for an Info stream.
            frames, nbytes = counts
            self.assertTrue(info["IsVBR"])
            self.assertEqual(info["Bitrate"], round(nbytes / frames / samples / 125 * stream.rate))
            self.assertLessEqual(abs(info["Bitrate"] - ff["bitrate"] / 1000), 1)
            self.assertLessEqual(abs(info["Bitrate"] - mu.bitrate / 1000), 1)
            if not stream.vbr:
                self.assertLessEqual(abs(info["Bitrate"] - stream.bitrate), 1)
            self.assertEqual(info["Duration"], round(frames / stream.rate * samples))
        else:
            self.assertFalse(info["IsVBR"])
            self.assertEqual(info["Bitrate"], stream.bitrate)
            self.assertEqual(info["Bitrate"] * 1000, ff["bitrate"])
            self.assertEqual(info["Bitrate"] * 1000, mu.bitrate)
            # Without a VBR header the length is every byte from the first frame header to the
            # end of the file over the byte rate, the ID3v1 block included.
            self.assertEqual(info["Duration"], round((len(data) - first) / (stream.bitrate * 125)))
        self.assertLessEqual(abs(info["Duration"] - ff["length"]), 1, ff)
        self.assertLessEqual(abs(info["Duration"] - mu.length), 1)

        self.assertEqual((info["V2Version"], info["V1Version"]), (v2_version, v1_version))
        self.assertEqual(info["FileSize"], os.path.getsize(path))
        return info

    def test_every_stream_bare_tagged_and_remuxed(self):
        for stream in STREAMS:
            with self.subTest(stream=stream.name):
                bare = self.copy_stream(stream.name)
                bare_info = self.check(stream, bare)
                tagged = self.copy_stream(stream.name, f"{stream.name}.tagged.mp3")
                tool_tags.tag_with_mutagen(tagged, 4, with_v1=True)
                self.assertGreater(read_tag(read_bytes(tagged)).total, 12000)
                # mutagen's ID3v1 tag carries the track number: ID3v1.1.
                tagged_info = self.check(stream, tagged, v2_version=4, v1_version=1)
                # The leading tag is skipped: the audio reads the same behind it.
                for k in ("Version", "Bitrate", "Frequency", "IsVBR", "ChannelMode", "UsesCRC", "Duration"):
                    self.assertEqual(tagged_info[k], bare_info[k], k)
                # ffmpeg copies the audio behind a first frame of its own with an Info or Xing
                # header, whatever the stream had.
                remuxed = f"{self.dir}/{stream.name}.ffmpeg.mp3"
                tool_tags.tag_with_ffmpeg(bare, remuxed, 3)
                self.check(stream, remuxed, v2_version=3, v1_version=1, remuxed=True)


if __name__ == "__main__":
    unittest.main()

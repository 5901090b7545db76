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
from interop_support import STREAMS, StreamCase, make_wav, read_bytes, read_tag, probe_read, run

MUTAGEN_MODES = {0: "Stereo", 1: "Joint stereo", 2: "Dual channel", 3: "Mono"}

# Layer 3 bit rates in kbit/s by index: MPEG-2 and 2.5 (False), MPEG-1 (True).
L3_RATES = {
    False: (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0),
    True: (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0),
}


def ffprobe(path):
    out = json.loads(run(["ffprobe", "-v", "error", "-show_entries",
                          "stream=sample_rate,channels,bit_rate:format=duration", "-of", "json", path]))
    stream = out["streams"][0]
    return {"rate": int(stream["sample_rate"]), "channels": stream["channels"],
            "bitrate": int(stream["bit_rate"]), "length": float(out["format"]["duration"])}


def xing_header(data, start):
    """Signature, frame count and byte count of the Xing/Info header in the first frame at
    start, or None."""
    b1, b3 = data[start + 1], data[start + 3]
    mpeg1 = (b1 >> 3) & 3 == 3
    mono = b3 >> 6 == 3
    at = start + 4 + ((17 if mono else 32) if mpeg1 else (9 if mono else 17))
    if data[at:at + 4] not in (b"Xing", b"Info"):
        return None
    assert data[at + 7] & 3 == 3, "a header without both counts"
    return (data[at:at + 4], *struct.unpack(">II", data[at + 8:at + 16]))


class AudioInfo(StreamCase):
    stream_names = tuple(s.name for s in STREAMS)
    # The VBR averages differ by the first frame: it holds the Xing header and no audio;
    # its bytes are in the header's byte count but the frame is not in its frame count.
    # mutagen leaves those bytes out, ffprobe and the module (bytes / frames) keep them. Eight
    # seconds keep that share, rounding included, below 1 kbit/s.
    seconds = 8.0

    def check(self, stream, path, v2_version=-1, v1_version=-1, remuxed=False):
        info = probe_read(path)["mpeg"]
        self.assertTrue(info["ok"])
        info = info["info"]
        ff = ffprobe(path)
        from mutagen.mp3 import MP3, BitrateMode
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
        header = xing_header(data, first)
        tools_agree = True
        self.assertEqual(header is not None, stream.info_header or remuxed)
        if header is not None:
            self.assertEqual(header[0], b"Xing" if stream.vbr else b"Info")
        if header is not None and header[0] == b"Xing":
            # The average rate from the header's counts, which include the header frame's
            # bytes but not the frame itself.
            _, frames, nbytes = header
            self.assertTrue(info["IsVBR"])
            self.assertEqual(mu.bitrate_mode, BitrateMode.VBR)
            self.assertEqual(info["Bitrate"], round(nbytes / frames / samples / 125 * stream.rate))
            self.assertLessEqual(abs(info["Bitrate"] - ff["bitrate"] / 1000), 1)
            self.assertLessEqual(abs(info["Bitrate"] - mu.bitrate / 1000), 1)
            if not stream.vbr:
                self.assertLessEqual(abs(info["Bitrate"] - stream.bitrate), 1)
            self.assertEqual(info["Duration"], round(frames / stream.rate * samples))
        else:
            # An Info header (what lame and ffmpeg put in a CBR stream) marks a constant rate:
            # the stream's, as ffprobe reads it. mutagen's own figure comes from the Info
            # counts, a few bit/s below the nominal rate. ffmpeg writes its Info frame at a
            # larger rate index than the audio's when a frame at the audio's rate cannot hold
            # it (MPEG-2 at 48 kbit/s): the rate is the frame's behind it.
            self.assertFalse(info["IsVBR"])
            if header is not None:
                self.assertEqual(mu.bitrate_mode, BitrateMode.CBR)
            header_rate = L3_RATES[samples == 1152][data[first + 2] >> 4]
            if remuxed and header_rate != stream.bitrate:
                self.assertGreater(header_rate, stream.bitrate)
            self.assertEqual(info["Bitrate"], stream.bitrate)
            self.assertEqual(info["Bitrate"] * 1000, ff["bitrate"])
            self.assertEqual(info["Bitrate"], round(mu.bitrate / 1000))
            # Without a VBR header the length is every byte from the first frame header to the
            # end of the file over the byte rate, the ID3v1 block included.
            self.assertEqual(info["Duration"], round((len(data) - first) / (stream.bitrate * 125)))
        if tools_agree:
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

    def test_constant_rate_encodes_with_an_info_header_read_as_cbr(self):
        from mutagen.mp3 import MP3, BitrateMode
        wav = f"{self.dir}/tone.wav"
        make_wav(wav, 44100, 2, 4.0, seed=7)
        lame = f"{self.dir}/lame192.mp3"
        run(["lame", "--quiet", "-b", "192", wav, lame])
        ffmpeg = f"{self.dir}/ffmpeg128.mp3"
        run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", ffmpeg])
        for path, rate in ((lame, 192), (ffmpeg, 128)):
            with self.subTest(path=os.path.basename(path)):
                data = read_bytes(path)
                tag = read_tag(data)
                header = xing_header(data, tag.total if tag else 0)
                self.assertEqual(header[0], b"Info")
                mu = MP3(path).info
                self.assertEqual(mu.bitrate_mode, BitrateMode.CBR)
                info = probe_read(path)["mpeg"]["info"]
                self.assertFalse(info["IsVBR"])
                self.assertEqual(info["Bitrate"], rate)
                self.assertEqual(info["Bitrate"], round(mu.bitrate / 1000))
                self.assertEqual(info["Bitrate"] * 1000, ffprobe(path)["bitrate"])
                self.assertLessEqual(abs(info["Duration"] - mu.length), 1)


if __name__ == "__main__":
    unittest.main()

"""tavrin-tag show over the library: every frame of every file by its key and value as mutagen
reads it (lists as lists, full dates, line ends as stored, described frames, ID3v2.4's own
names), compressed frames decoded, pictures by type, MIME, size and dimensions; a file name
that is not UTF-8; a file that holds tags but no audio.
"""

import base64
import json
import os
import resource
import struct
import subprocess
import unittest
import zlib

import interop_support as support
import real_styles
import test_frames
from library import STYLES, LibraryCase, TAG, behind_the_tag, load, read_bytes, values_of


def expected(frame):
    """(kind, what show --json gives) from mutagen's frame."""
    kind, value = test_frames.expected_value(frame)
    if kind == "text" and frame.FrameID in test_frames.TIMESTAMPS:
        value = [v.replace(" ", "T") for v in value]
    if kind == "picture":
        value = {"type": value["type"], "mime": value["mime"], "description": value["description"],
                 "size": len(frame.data)}
    if kind == "owner":
        value = base64.b64encode(frame.data).decode()
    return kind, value


def shown(entry):
    if "picture" in entry:
        p = entry["picture"]
        return "picture", {k: p[k] for k in ("type", "mime", "description", "size")}
    if entry["key"].split(":")[0] in ("UFID", "PRIV"):
        return "owner", entry["data"]
    if "data" in entry and "value" not in entry:
        return "binary", None
    kind = "url" if entry["key"].startswith("W") else "text"
    return kind, values_of(entry)


class Show(LibraryCase):
    def test_every_key_of_every_style_as_mutagen_reads_it(self):
        for style in STYLES:
            with self.subTest(style=style):
                path = self.library[style]
                [line] = self.show_json(path)
                tags = load(path)
                self.assertEqual(line["id3v2"]["version"], f"2.{tags.version[1]}")
                misread = real_styles.MISREAD_BY_MUTAGEN.get(style, ())
                theirs = [f for f in tags.values() if f.FrameID not in misread]
                ours = [e for e in line["id3v2"]["keys"] if e["key"].split(":")[0] not in misread]
                self.assertEqual([e["key"] for e in ours], [test_frames.module_key(f) for f in theirs])
                translated = test_frames.frame_map(load(path, translate=True).values()) if tags.version[1] == 2 else {}
                for entry, frame in zip(ours, theirs):
                    want = expected(translated.get(entry["key"], frame) if translated and expected(frame)[0] == "picture" else frame)
                    if want[0] == "binary":
                        continue
                    self.assertEqual(shown(entry), want, entry["key"])

    def test_text_shows_values_as_stored_lists_as_lists_and_pictures(self):
        ran = self.tag("show", self.library["picard24"], self.library["foobar24"], check=0)
        for line in ('    TPE1 = ["First Artist", "Second Artist"]\n', '    TDRC = "2003-04-11"\n',
                     '    TDOR = "1999-03-02"\n', '    TIPL = ["producer", "Pat Producer", "engineer", "Eve Engineer"]\n',
                     '    APIC: = front cover, image/png, %d bytes, 32x32\n' % len(real_styles.FRONT),
                     '    APIC:back = back cover, image/jpeg, %d bytes, 40x40\n' % len(real_styles.BACK),
                     '    USLT::deu = "Erste Zeile\\nZweite Zeile"\n', '    COMM::deu = "Ein Kommentar auf Deutsch"\n',
                     '    WXXX:Band homepage = "https://band.example.org/"\n'):
            self.assertIn(line, ran.out)
        self.assertNotIn("\r", ran.out)
        [line] = self.show_json(self.library["picard24"])
        pictures = {e["key"]: e["picture"] for e in line["id3v2"]["keys"] if "picture" in e}
        self.assertEqual((pictures["APIC:"]["width"], pictures["APIC:"]["height"]), (32, 32))
        self.assertEqual((pictures["APIC:back"]["width"], pictures["APIC:back"]["type_name"]), (40, "back cover"))

    def test_compressed_frames_are_decoded(self):
        path = self.copy("mp3tag23", "compressed.mp3")
        audio = test_frames.behind_the_tag(read_bytes(path))
        text = "\x01".encode() + "\ufeffZusammengedrückt".encode("utf-16-le") + b"\0\0"
        packed = zlib.compress(text)
        # ID3v2.3 frame flags %ijk00000: i compression, followed by the size decompressed.
        compressed = b"TIT2" + struct.pack(">I", len(packed) + 4) + b"\x00\x80" + struct.pack(">I", len(text)) + packed
        plain = b"TPE1" + struct.pack(">I", 6) + b"\x00\x00" + b"\x00Plain"
        with open(path, "wb") as f:
            f.write(real_styles._tag_bytes(3, [compressed, plain]) + audio)
        self.assertEqual(load(path)["TIT2"].text, ["Zusammengedrückt"])  # mutagen agrees
        [line] = self.show_json(path)
        entries = {e["key"]: e for e in line["id3v2"]["keys"]}
        self.assertEqual(entries["TIT2"]["value"], "Zusammengedrückt")
        self.assertTrue(entries["TIT2"]["compressed"])
        self.assertIn('    TIT2 = "Zusammengedrückt" (stored compressed)\n', self.tag("show", path, check=0).out)
        # Taken back untouched, the frame stays as it is stored.
        before = read_bytes(path)
        self.tag("set", "--from-json", "-", input=json.dumps(line).encode(), check=0)
        self.assertEqual(read_bytes(path), before)

    def test_the_audio_is_described_from_the_frames_that_make_the_file_mp3(self):
        """A free-format stream (lame --freeformat) and a stream behind stray sync-like bytes
        are shown from their run of frames and tagged by set."""
        wav = os.path.join(self.dir, "tone.wav")
        support.make_wav(wav, 44100, 2, 1.0, seed=7)
        free = os.path.join(self.dir, "free.mp3")
        subprocess.run(["lame", "--quiet", "--freeformat", "-b", "320", wav, free], check=True)
        self.assertEqual(read_bytes(free)[2] >> 4, 0, "lame wrote no free-format header")
        stray = self.copy("picard24", "stray.mp3")
        audio = behind_the_tag(read_bytes(stray))
        tag = read_bytes(stray)[:len(read_bytes(stray)) - len(audio)]
        with open(stray, "wb") as f:
            f.write(tag + b"\xff\xfe\x00\x00" + audio)  # a layer I sync, then the layer III frames
        for path, bitrate in ((free, 320), (stray, None)):
            with self.subTest(file=os.path.basename(path)):
                [line] = self.show_json(path)
                self.assertIsNotNone(line["audio"], line.get("not_mp3"))
                self.assertEqual((line["audio"]["mpeg"], line["audio"]["sample_rate"]), ("version 1 layer 3", 44100))
                if bitrate:
                    self.assertEqual(line["audio"]["bitrate"], bitrate)
                behind = behind_the_tag(read_bytes(path))
                self.tag("set", "title=Run of frames", path, check=0)
                self.assertEqual(load(path)["TIT2"].text, ["Run of frames"])
                self.assertEqual(behind_the_tag(read_bytes(path)), behind)

    def test_a_compressed_frame_that_unpacks_to_hundreds_of_megabytes_is_shown_in_little_memory(self):
        """A title and a picture that claim 4 bytes and unpack to 200 MB each: shown by their
        stored size, the program within 64 MB of address space."""
        path = self.copy("mp3tag23", "bomb.mp3")
        audio = test_frames.behind_the_tag(read_bytes(path))
        pack = zlib.compressobj(9)
        chunk = b"a" * (1 << 20)
        packed = pack.compress(b"\x00") + b"".join(pack.compress(chunk) for _ in range(200)) + pack.flush()
        frames = [name + struct.pack(">I", len(packed) + 4) + b"\x00\x80" + struct.pack(">I", 4) + packed
                  for name in (b"TIT2", b"APIC")]
        with open(path, "wb") as f:
            f.write(real_styles._tag_bytes(3, frames) + audio)

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))

        for args in (["show"], ["show", "--json"]):
            with self.subTest(args=args):
                done = subprocess.run([TAG, *args, path], capture_output=True, preexec_fn=limited, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                if args == ["show"]:
                    for name in ("TIT2", "APIC"):
                        self.assertIn(f"    {name} = {len(packed)} bytes, compressed\n", done.stdout.decode())
                else:
                    entries = {e["key"]: e for e in json.loads(done.stdout)["id3v2"]["keys"]}
                    self.assertNotIn("value", entries["TIT2"])
                    self.assertTrue(entries["APIC"]["compressed"])

    def test_a_name_that_is_not_utf8_comes_back_from_its_bytes(self):
        name = os.path.join(self.dir.encode(), b"caf\xe9 \xff.mp3")
        with open(self.library["itunes23"], "rb") as f, open(name, "wb") as g:
            g.write(f.read())
        done = subprocess.run([TAG, "show", "--json", name], capture_output=True, check=True)
        line = json.loads(done.stdout)
        self.assertEqual(base64.b64decode(line["file_bytes"]), name)
        self.assertIn("\ufffd", line["file"])
        # The text listing gives the name as it is.
        done = subprocess.run([TAG, "show", name], capture_output=True, check=True)
        self.assertTrue(done.stdout.startswith(name + b"\n"))

    def test_tags_without_audio_are_shown_and_marked(self):
        from mutagen.id3 import ID3, TIT2
        wav = os.path.join(self.dir, "tagged.wav.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "pcm_s16le", "-f", "wav", wav],
                       check=True)
        t = ID3()
        t.add(TIT2(encoding=3, text=["Tagged WAV"]))
        t.save(wav, v2_version=4)
        before = read_bytes(wav)
        [line] = self.show_json(wav)
        self.assertIsNone(line["audio"])
        self.assertEqual(line["not_mp3"], "it looks like a WAV file")
        self.assertEqual(line["id3v2"]["keys"], [{"key": "TIT2", "value": "Tagged WAV"}])
        self.assertIn("  audio: none, not MP3 audio: it looks like a WAV file\n", self.tag("show", wav, check=0).out)
        ran = self.tag("set", "title=x", wav)
        self.assertEqual((ran.status, ran.err), (1, f"tavrin-tag: {wav}: not MP3 audio, left alone: it looks like a WAV file\n"))
        self.assertEqual(read_bytes(wav), before)


if __name__ == "__main__":
    unittest.main()

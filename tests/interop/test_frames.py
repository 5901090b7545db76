"""The tag as frames (frameprobe over ReadFileTagsEx and SaveFile), against mutagen on tags in
the styles of people's libraries (real_styles) and on mutagen's own rich tag (tool_tags):

- every frame the module lists has mutagen's key and mutagen's value, and the module lists
  exactly the frames mutagen does;
- setting or removing one key changes that frame alone: every other frame keeps its key, its
  values and its bytes, in its place, and every byte behind the ID3v2 tag stays;
- the front cover is added, replaced and removed in ID3v2.3 and 2.4, the other pictures stay;
- a save refuses files that are not MP3 audio and leaves them as they were, and takes every
  MP3 that lame and ffmpeg make.

mutagen is loaded with translate=False throughout: it then keeps the frames as the tag's
version stores them (ID3v2.3's TYER, TDAT, TORY, IPLS), which is how the module names them.
"""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

import interop_support as support
import real_styles
import tool_tags

# Styles made by mutagen the way each program lays its tag out, plus eyeD3's and id3lib's own
# tags; "mutagen24" and "mutagen23" are tool_tags' rich tag (every text encoding, GEOB, POPM,
# a description with a line feed and a character beyond the BMP), "windows23" single-byte
# text as Windows taggers stored it, in their code page.
READ_STYLES = ("picard24", "picard23", "itunes23", "itunes22", "itunes_exthdr23", "foobar24", "mp3tag23", "wmp23",
               "dates23", "flags24", "unsync23", "eyed3_24", "eyed3_23", "id3v2_tool", "mutagen24", "mutagen23",
               "windows23")

# Changes that every saved style takes, and those that touch what a style holds of its own.
# Values: several make a list, none removes the key.
COMMON_CHANGES = (
    ("TIT2", ["Nëw Títle ✓"]),
    ("TPE1", ["One", "Twö"]),
    ("TALB", []),
    ("TXXX:Added by frameprobe", ["välue"]),
    ("COMM:Added:fra", ["Un commentaire"]),
    ("USLT::eng", ["line one\nline two"]),
    ("WXXX:Added link", ["https://example.org/added"]),
    ("TDRC", ["2001-02-03"]),
)
STYLE_CHANGES = {
    "picard24": (("TXXX:MusicBrainz Artist Id", ["id-1", "id-2"]), ("UFID:http://musicbrainz.org", ["new-id"]),
                 ("TIPL", ["mixer", "Max Mixer"]), ("TXXX:ASIN", [])),
    "picard23": (("TXXX:MusicBrainz Album Id", ["new-id"]), ("IPLS", ["mixer", "Max Mixer"]),
                 ("UFID:http://musicbrainz.org", [])),
    "itunes23": (("COMM:iTunNORM:eng", []), ("COMM::eng", ["Changed comment"]), ("TCMP", [])),
    "wmp23": (("PRIV:WM/Provider", []), ("TXXX:WM/Mood", ["Calm"])),
    "foobar24": (("COMM::deu", ["Geänderter Kommentar"]), ("WXXX:Band homepage", ["https://new.example.org/"]),
                 ("TXXX:MOOD", []), ("USLT::deu", [])),
    "mp3tag23": (("COMM::eng", ["Changed"]), ("TXXX:DISCOGS_RELEASE_ID", ["7654321"])),
    "eyed3_24": (("COMM:Beschreibung:deu", ["neu"]), ("WOAR", ["http://example.org/new"]), ("TXXX:mydesc", []),
                 ("TBPM", ["128"])),
    "eyed3_23": (("COMM:Beschreibung:deu", ["neu"]), ("WOAR", []), ("WXXX:site", ["http://example.org/s"])),
    "mutagen24": (("TXXX:MusicBrainz\nAlbum Id 𝄞", ["new-id"]), ("COMM:三:jpn", ["新しいコメント 😀"]), ("POPM:listener@example.org", []),
                  ("PRIV:WM/MediaClassPrimaryID", []), ("WCOM", ["https://example.org/shop"])),
    "mutagen23": (("GEOB:notes", []), ("TPE3", ["Conductor"]), ("TORY", ["2000"])),
}

# ID3v2.3 stores a date as the year (TYER), day and month (TDAT) and time (TIME): a full
# date set there replaces those frames together.
DATE_FRAMES_23 = {"TYER", "TDAT", "TIME"}

# Cases the module does not get right yet: (style, spellings of the key) -> why, the first
# spelling mutagen's. Each still runs; while it fails it is reported as skipped with its
# reason, and once it passes it says so.
NOT_YET = {}


def frameprobe(*args):
    """(exit status, the JSON printed); a fault or a usage error fails the test."""
    done = subprocess.run([os.environ["FRAMEPROBE"], *args], capture_output=True)
    if done.returncode not in (0, 1):
        raise AssertionError(f"frameprobe {' '.join(args[:1])} failed ({done.returncode}): {done.stderr!r}")
    return done.returncode, json.loads(done.stdout)


def probe_frames(path):
    status, out = frameprobe("frames", path)
    if status != 0:
        raise AssertionError(f"reading {path}: {out}")
    return out


def probe_set(path, version, changes):
    args = []
    for key, values in changes:
        args += [f"{key}={v}" for v in values] or [f"{key}="]
    return frameprobe("set", path, str(version), *args)


# ---- mutagen's view ------------------------------------------------------------------------

def load(path, translate=False):
    from mutagen.id3 import ID3
    return ID3(path, translate=translate, load_v1=False)


def module_key(frame):
    """mutagen's HashKey as the module writes it. They differ by design for three kinds, of
    which mutagen tells frames apart by more than the module does: PRIV by owner and data (the
    module: the owner), WOAR and WCOM by their URL (the module: the identifier, one frame of
    the kind)."""
    fid = frame.FrameID
    if fid == "PRIV":
        return f"PRIV:{frame.owner}"
    if fid in ("WOAR", "WCOM"):
        return fid
    return frame.HashKey


def frame_map(frames):
    """{module key: frame}; the first frame of a key where mutagen has several of one module key."""
    out = {}
    for f in frames:
        out.setdefault(module_key(f), f)
    return out


def expected_value(frame, translated=None):
    """(kind, what frameprobe gives for the frame) from mutagen's frame."""
    import mutagen.id3 as m
    if isinstance(frame, m.PairedTextFrame):  # TIPL, TMCL, IPLS: role and name in turn
        return "text", [part for pair in frame.people for part in pair]
    if isinstance(frame, (m.TextFrame, m.COMM, m.USLT)):
        texts = [frame.text] if isinstance(frame, m.USLT) else [str(t) for t in frame.text]
        if frame.encoding == 0:
            # mutagen decodes single-byte text as ISO-8859-1, the module as Windows-1252, which
            # the Windows taggers that wrote such text used: the bytes 0x80..0x9F differ.
            texts = [support.cp1252(t.encode("latin-1")) for t in texts]
        return "text", texts
    if isinstance(frame, m.UrlFrame):
        return "url", [frame.url]
    if isinstance(frame, m.APIC):
        # mutagen keeps an ID3v2.2 picture's image format ("PNG") as its MIME type until it
        # translates the tag; the module names the type as the upgraded frame does.
        mime = (translated or frame).mime
        return "picture", {"type": int(frame.type), "mime": mime, "description": frame.desc, "data": frame.data.hex()}
    if isinstance(frame, (m.UFID, m.PRIV)):
        return "owner", frame.data.hex()
    return "binary", None


TIMESTAMPS = {"TDRC", "TDOR", "TDRL", "TDEN", "TDTG"}


def probe_value(frame):
    kind = frame["kind"]
    if kind == "text" and frame["id"] in TIMESTAMPS:
        # mutagen gives a timestamp back with a space where ISO 8601's "T" stands.
        return kind, [v.replace("T", " ") for v in frame["values"]]
    if kind in ("text", "url"):
        return kind, frame["values"]
    if kind == "picture":
        return kind, {k: v for k, v in frame["picture"].items() if k != "size"}
    if kind == "owner":
        return kind, frame["data"]
    return kind, None


def frame_attrs(frame):
    """Everything mutagen reads from a frame, encoding included, as plain values."""
    out = {}
    for part in list(frame._framespec) + list(getattr(frame, "_optionalspec", [])):
        if hasattr(frame, part.name):
            value = getattr(frame, part.name)
            if isinstance(value, list):
                value = [[str(p) for p in v] if isinstance(v, list) else str(v) for v in value]
            out[part.name] = value
    return out


# ---- Bytes ---------------------------------------------------------------------------------

def behind_the_tag(data):
    """Everything after the leading ID3v2 tag: the audio and any ID3v1 block."""
    tag = support.read_tag(data)
    return data[tag.total if tag else 0:]


def raw_frames(data):
    tag = support.read_tag(data)
    return [(f.id, f.flags, f.content) for f in tag.frames] if tag else []


class Frames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        support.require_tools()
        if "FRAMEPROBE" not in os.environ or not os.access(os.environ["FRAMEPROBE"], os.X_OK):
            raise RuntimeError("frameprobe (FRAMEPROBE, set by ctest) is missing")
        cls._made = tempfile.TemporaryDirectory(prefix="interop.frames.")
        cls.files = real_styles.make_all(cls._made.name)
        bare = behind_the_tag(support.read_bytes(cls.files["foobar24"]))
        for version in (4, 3):
            path = os.path.join(cls._made.name, f"mutagen2{version}.mp3")
            with open(path, "wb") as f:
                f.write(bare)
            tool_tags.tag_with_mutagen(path, version, with_v1=True)
            cls.files[f"mutagen2{version}"] = path
        import mutagen.id3 as m
        windows = cls.files["windows23"] = os.path.join(cls._made.name, "windows23.mp3")
        with open(windows, "wb") as f:
            f.write(bare)
        t = m.ID3()
        t.add(m.TIT2(encoding=0, text=["\x93Quoted\x94 \x96 5 \x80"]))
        t.add(m.COMM(encoding=0, lang="eng", desc="", text=["It\x92s \x85"]))
        t.save(windows, v2_version=3)

    @classmethod
    def tearDownClass(cls):
        cls._made.cleanup()

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix=f"interop.{self.id()}.")
        self.dir = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def copy(self, style, name=None):
        path = os.path.join(self.dir, name or f"{style}.mp3")
        shutil.copyfile(self.files[style], path)
        return path

    def settle(self, style, errors):
        """Fails on errors, except those of NOT_YET cases, which skip while they fail."""
        known = {keys: why for (s, keys), why in NOT_YET.items() if s == style}

        def case_of(error):
            return next((keys for keys in known if any(error.startswith(repr(k)) for k in keys)), None)

        self.assertEqual([e for e in errors if case_of(e) is None], [], style)
        hit = {case_of(e) for e in errors} - {None}
        for keys in set(known) - hit:
            sys.stderr.write(f"{style} {keys[0]!r}: passes now, its NOT_YET entry can go\n")
        if hit:
            self.skipTest("not yet: " + "; ".join(f"{keys[0]!r}: {known[keys]}" for keys in hit))

    # ---- Reading -------------------------------------------------------------------------

    def test_every_frame_has_mutagens_key_and_value(self):
        for style in READ_STYLES:
            with self.subTest(style=style):
                path = self.files[style]
                out = probe_frames(path)
                tags = load(path)
                self.assertEqual(out["version"], tags.version[1])
                translated = frame_map(load(path, translate=True).values()) if tags.version[1] == 2 else {}
                misread = real_styles.MISREAD_BY_MUTAGEN.get(style, ())
                theirs_in_order = [f for f in tags.values() if f.FrameID not in misread]
                mutagen = frame_map(theirs_in_order)
                theirs_keys = [module_key(f) for f in theirs_in_order]
                frames = [f for f in out["frames"] if f["id"] not in misread]
                keys = [f["key"] for f in frames]
                errors = [f"{k!r} listed {keys.count(k)} times by the module, {theirs_keys.count(k)} by mutagen"
                          for k in sorted(set(keys) | set(theirs_keys)) if keys.count(k) != theirs_keys.count(k)]
                if not errors and keys != theirs_keys:
                    errors.append(f"frames in the order {keys}, mutagen's (the file's) is {theirs_keys}")
                # Kinds the module keeps as stored, by the bytes of the frames of their id in order.
                stored = {}
                if tags.version[1] > 2:
                    for fid, _, content in raw_frames(support.read_bytes(path)):
                        stored.setdefault(fid, []).append(content.hex())
                for frame in frames:
                    theirs = mutagen.get(frame["key"])
                    if theirs is None:
                        continue
                    if frame["id"] != theirs.FrameID:
                        errors.append(f"{frame['key']!r} id {frame['id']} where mutagen has {theirs.FrameID}")
                    expected, got = expected_value(theirs, translated.get(frame["key"])), probe_value(frame)
                    if expected[0] == "binary" and got[0] == "binary" and stored:
                        expected, got = ("binary", stored[frame["id"]].pop(0)), ("binary", frame["data"])
                    if got != expected:
                        errors.append(f"{frame['key']!r} {got!r:.200} where mutagen has {expected!r:.200}")
                self.settle(style, errors)

    # ---- Saving one key ------------------------------------------------------------------

    def test_setting_one_key_changes_that_frame_alone(self):
        for style, own in STYLE_CHANGES.items():
            for key, values in COMMON_CHANGES + own:
                with self.subTest(style=style, key=key, values=values):
                    known = next((why for (s, keys), why in NOT_YET.items() if s == style and key in keys), None)
                    try:
                        self.check_one_change(style, key, values)
                    except AssertionError as e:
                        if known is None:
                            raise
                        self.skipTest(f"not yet: {known}; {str(e).splitlines()[0]:.200}")
                    if known:
                        sys.stderr.write(f"{style} {key!r}: passes now, its NOT_YET entry can go\n")

    def check_one_change(self, style, key, values):
        before = self.copy(style)
        after = self.copy(style, "after.mp3")
        version = load(before).version[1]
        status, out = probe_set(after, version, [(key, values)])
        self.assertEqual((status, out["status"]), (0, "Done"), out)

        old, new = support.read_bytes(before), support.read_bytes(after)
        self.assertEqual(behind_the_tag(new), behind_the_tag(old), "the bytes behind the tag changed")

        fid = key.split(":")[0]
        dates = version == 3 and fid == "TDRC"
        changed = {key} | (DATE_FRAMES_23 if dates else set())
        mutagen_before, mutagen_after = frame_map(load(before).values()), frame_map(load(after).values())
        for k, frame in mutagen_before.items():
            if k in changed:
                continue
            self.assertIn(k, mutagen_after, "a frame was lost")
            self.assertEqual(frame_attrs(mutagen_after[k]), frame_attrs(frame), k)
        self.assertEqual(set(mutagen_after) - set(mutagen_before) - changed, set(), "frames were added")

        if dates:
            self.assertEqual([str(t) for t in load(after, translate=True)["TDRC"].text], values)
        elif not values:
            self.assertNotIn(key, mutagen_after)
        else:
            self.assertIn(key, mutagen_after)
            kind, got = expected_value(mutagen_after[key])
            if kind == "owner":  # set from text: the bytes of its characters
                got = [bytes.fromhex(got).decode("latin-1")]
            lists = kind == "text" and version == 3 and fid not in ("IPLS", "TIPL")
            self.assertEqual(got, ["/".join(values)] if lists else values)
            if version == 3 and hasattr(mutagen_after[key], "encoding"):
                self.assertIn(mutagen_after[key].encoding, (0, 1), "ID3v2.3 has no UTF-8 or UTF-16BE")

        # Byte for byte: the frames the change did not touch stand in the same order as before,
        # or with the large ones moved in front.
        raw_old, raw_new = raw_frames(old), raw_frames(new)
        lost = [f for f in raw_old if f not in raw_new]
        added = [f for f in raw_new if f not in raw_old]
        ids = DATE_FRAMES_23 if dates else {fid}
        self.assertEqual({f[0] for f in lost + added} - ids, set(), "other frames changed bytes")
        self.assertLessEqual(len(lost), len(ids))
        self.assertLessEqual(len(added), len(ids))
        self.assertIn([f for f in raw_new if f not in added],
                      support.saved_orders([f for f in raw_old if f not in lost], lambda f: f[0], lambda f: f[2]))

    # ---- The front cover -----------------------------------------------------------------

    def test_front_cover_added_replaced_and_removed_beside_the_others(self):
        import mutagen.id3 as m
        red = os.path.join(self.dir, "red.jpg")
        blue = os.path.join(self.dir, "blue.png")
        for path, colour in ((red, "red"), (blue, "blue")):
            support.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"color={colour}:s=24x24",
                         "-frames:v", "1", path])
        # picard24/23 hold a front and a back cover, eyed3 a front cover with a description;
        # foobar24 and mp3tag23 none: mutagen adds a back cover to them.
        styles = ("picard24", "picard23", "eyed3_24", "eyed3_23", "foobar24", "mp3tag23")
        for style in styles:
            with self.subTest(style=style):
                path = self.copy(style)
                tags = load(path)
                version = tags.version[1]
                if not tags.getall("APIC"):
                    tags.add(m.APIC(encoding=1 if version == 3 else 3, mime="image/jpeg", type=4,
                                    desc="back cover", data=real_styles.BACK))
                    tags.save(path, v2_version=version)
                steps = (("set", red, "image/jpeg"), ("set", blue, "image/png"), ("remove", None, None),
                         ("set", red, "image/jpeg"))
                for action, image, mime in steps:
                    with self.subTest(action=action, image=image and os.path.basename(image)):
                        old = support.read_bytes(path)
                        others_before = self.pictures_besides_front(path)
                        rest_before = {k: frame_attrs(f) for k, f in frame_map(load(path).values()).items()
                                       if not k.startswith("APIC:")}
                        status, out = frameprobe("cover", path, str(version), action, *([image] if image else []))
                        self.assertEqual((status, out["status"]), (0, "Done"), out)
                        fronts = [(p.mime, p.data) for p in load(path).getall("APIC") if p.type == 3]
                        self.assertEqual(fronts, [(mime, support.read_bytes(image))] if image else [])
                        self.assertEqual(self.pictures_besides_front(path), others_before)
                        self.assertEqual({k: frame_attrs(f) for k, f in frame_map(load(path).values()).items()
                                          if not k.startswith("APIC:")}, rest_before)
                        self.assertIn([f for f in raw_frames(support.read_bytes(path)) if f[0] != "APIC"],
                                      support.saved_orders([f for f in raw_frames(old) if f[0] != "APIC"],
                                                           lambda f: f[0], lambda f: f[2]))
                        self.assertEqual(behind_the_tag(support.read_bytes(path)), behind_the_tag(old))
                        self.assertEqual(probe_frames(path)["version"], version)

    @staticmethod
    def pictures_besides_front(path):
        return sorted((p.type, p.desc, p.mime, p.data) for p in load(path).getall("APIC") if p.type != 3)


class WhatASaveTakes(support.StreamCase):
    """A save tags MPEG audio and refuses everything else, leaving it byte for byte."""
    stream_names = tuple(s.name for s in support.STREAMS)

    def setUp(self):
        super().setUp()
        if "FRAMEPROBE" not in os.environ or not os.access(os.environ["FRAMEPROBE"], os.X_OK):
            raise RuntimeError("frameprobe (FRAMEPROBE, set by ctest) is missing")

    def ffmpeg(self, name, *args):
        path = os.path.join(self.dir, name)
        support.run(["ffmpeg", "-v", "error", "-y", *args, path])
        return path

    def test_files_that_are_not_mp3_are_refused_and_left_alone(self):
        wav = os.path.join(self.dir, "tone.wav")
        support.make_wav(wav, 44100, 2, 1.0, seed=21)
        image = ["-f", "lavfi", "-i", "testsrc=size=32x32:rate=1", "-frames:v", "1"]
        files = [
            self.ffmpeg("image.png", *image),
            self.ffmpeg("image.jpg", *image),
            self.ffmpeg("ffmpeg.wav", "-i", wav, "-c:a", "pcm_s16le"),
            self.ffmpeg("tone.flac", "-i", wav, "-c:a", "flac"),
            self.ffmpeg("tone.ogg", "-i", wav, "-c:a", "libvorbis"),
            self.ffmpeg("tone.m4a", "-i", wav, "-c:a", "aac"),
        ]
        empty = os.path.join(self.dir, "empty.mp3")
        open(empty, "wb").close()
        files.append(empty)
        for seed in (1, 2, 3):
            noise = os.path.join(self.dir, f"noise{seed}.mp3")
            data = random.Random(seed).randbytes(200_000)
            self.assertRegex(data, rb"\xff[\xe0-\xff]", "noise without a frame sync proves little")
            with open(noise, "wb") as f:
                f.write(data)
            files.append(noise)
        for path in files:
            for version in (3, 4):
                with self.subTest(file=os.path.basename(path), version=version):
                    before, listed = support.read_bytes(path), sorted(os.listdir(self.dir))
                    status, out = probe_set(path, version, [("TIT2", ["Not audio"])])
                    self.assertEqual((status, out["status"]), (1, "NotMpegAudio"), out)
                    self.assertTrue(out["describe"])
                    self.assertEqual(support.read_bytes(path), before)
                    self.assertEqual(sorted(os.listdir(self.dir)), listed, "a file was left beside it")

    def test_every_mp3_of_lame_and_ffmpeg_is_tagged(self):
        wav = os.path.join(self.dir, "tone.wav")
        support.make_wav(wav, 44100, 2, 2.0, seed=22)
        files = list(self.streams.values())
        files.append(os.path.join(self.dir, "abr.mp3"))
        support.run(["lame", "--quiet", "--abr", "128", wav, files[-1]])
        for name, args in {
            "ff_cbr.mp3": ("-b:a", "128k"),
            "ff_vbr.mp3": ("-q:a", "4"),
            "ff_22050_mono.mp3": ("-ar", "22050", "-ac", "1", "-b:a", "48k"),
            "ff_11025.mp3": ("-ar", "11025", "-b:a", "32k"),
        }.items():
            files.append(self.ffmpeg(name, "-i", wav, "-c:a", "libmp3lame", *args, "-id3v2_version", "0"))
        for source in files:
            bare = os.path.join(self.dir, "bare.mp3")
            tagged = os.path.join(self.dir, "tagged.mp3")
            shutil.copyfile(source, bare)
            self.ffmpeg("tagged.mp3", "-i", source, "-c", "copy", "-metadata", "title=Old", "-write_id3v1", "1")
            for path in (bare, tagged):
                for version in (3, 4):
                    with self.subTest(file=os.path.basename(source), tagged=path == tagged, version=version):
                        copy = os.path.join(self.dir, "saved.mp3")
                        shutil.copyfile(path, copy)
                        status, out = probe_set(copy, version, [("TIT2", ["Tagged"])])
                        self.assertEqual((status, out["status"]), (0, "Done"), out)
                        tags = load(copy)
                        self.assertEqual((tags.version[1], tags["TIT2"].text), (version, ["Tagged"]))
                        old = behind_the_tag(support.read_bytes(path))
                        self.assertEqual(behind_the_tag(support.read_bytes(copy)), old)
            self.assertNotEqual(support.read_bytes(bare)[:3], b"ID3", f"{source} came with a tag")


if __name__ == "__main__":
    unittest.main()

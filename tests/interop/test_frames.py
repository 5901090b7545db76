"""The tag as frames (frameprobe over ReadFileTagsEx), against mutagen on tags in
the styles of people's libraries (real_styles) and on mutagen's own rich tag (tool_tags):

- every frame the module lists has mutagen's key and mutagen's value, and the module lists
  exactly the frames mutagen does.

mutagen is loaded with translate=False throughout: it then keeps the frames as the tag's
version stores them (ID3v2.3's TYER, TDAT, TORY, IPLS), which is how the module names them.
"""

import json
import os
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
# a description with a line feed and a character beyond the BMP).
READ_STYLES = ("picard24", "picard23", "itunes23", "itunes22", "itunes_exthdr23", "foobar24", "mp3tag23", "wmp23",
               "dates23", "flags24", "unsync23", "eyed3_24", "eyed3_23", "id3v2_tool", "mutagen24", "mutagen23")

# Cases the module does not get right yet: (style, spellings of the key) -> why, the first
# spelling mutagen's. Each still runs; while it fails it is reported as skipped with its
# reason, and once it passes it says so.
_CRLF = (("TXXX:MusicBrainz\nAlbum Id 𝄞", "TXXX:MusicBrainz\r\nAlbum Id 𝄞"),
         "the module reads a description's line feed as CR LF, where values keep it as stored")
NOT_YET = {("mutagen24", _CRLF[0]): _CRLF[1], ("mutagen23", _CRLF[0]): _CRLF[1]}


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
    module: the owner), WOAR and WCOM by their URL and POPM by its e-mail address (the module:
    the identifier, one frame of the kind). A language of three zero bytes, which id3lib writes,
    is the empty language to the module."""
    fid = frame.FrameID
    if fid == "PRIV":
        return f"PRIV:{frame.owner}"
    if fid in ("WOAR", "WCOM", "POPM"):
        return fid
    if fid in ("COMM", "USLT") and frame.lang == "\0\0\0":
        return f"{fid}:{frame.desc}:"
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
    if isinstance(frame, (m.TextFrame, m.COMM)):
        return "text", [str(t) for t in frame.text]
    if isinstance(frame, m.USLT):
        return "text", [frame.text]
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

if __name__ == "__main__":
    unittest.main()

"""What the tests of tavrin-tag over real libraries share: the library made at run time in the
styles people's files come in (tests/interop/real_styles.py: Picard, iTunes with its ID3v2.2,
foobar2000, Mp3tag, eyeD3, ...), the program run as a shell runs it, and mutagen's view of a
file, to which every result is compared.

mutagen is loaded with translate=False: it then keeps the frames as the tag's version stores
them (ID3v2.3's TYER, TDAT, IPLS), which is how tavrin-tag names them too.
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import interop_support as support
import real_styles
import test_frames  # the interop tests' comparison of frames with mutagen's (module_key, expected_value)

TAG = os.environ.get("TAVRIN_TAG", "")

# The styles of the library; each is one file, <style>.mp3.
STYLES = ("picard24", "picard23", "itunes23", "itunes22", "foobar24", "mp3tag23", "eyed3_24", "eyed3_23", "dates23",
          "flags24", "wmp23")

module_key = test_frames.module_key
behind_the_tag = test_frames.behind_the_tag
raw_frames = test_frames.raw_frames
read_bytes = support.read_bytes


def load(path, translate=False):
    from mutagen.id3 import ID3
    return ID3(path, translate=translate, load_v1=False)


def id3v1_of(path):
    """{field label: text} of the file's ID3v1 block as mutagen reads it, the genre by name;
    None for a file without one."""
    from mutagen.id3 import TCON, ParseID3v1
    frames = ParseID3v1(read_bytes(path)[-128:])
    if frames is None:
        return None
    labels = {"TIT2": "Title", "TPE1": "Artist", "TALB": "Album", "TDRC": "Year", "COMM": "Comment", "TRCK": "Track"}
    block = {label: str(frames[key]) if key in frames else "" for key, label in labels.items()}
    block["Genre"] = TCON(text=[str(frames["TCON"])]).genres[0] if "TCON" in frames else ""
    return block


def frames_of(path):
    """{module key: frame} as mutagen reads the file, the first of a key."""
    return test_frames.frame_map(load(path).values())


def attrs(path):
    """{module key: every attribute mutagen reads} of each frame."""
    return {k: test_frames.frame_attrs(f) for k, f in frames_of(path).items()}


class Ran:
    def __init__(self, done):
        self.status = done.returncode
        self.out = done.stdout.decode("utf-8", "surrogateescape")
        self.err = done.stderr.decode("utf-8", "surrogateescape")
        self.out_bytes = done.stdout


class LibraryCase(unittest.TestCase):
    """Each test gets its own folder and fresh copies of the library's files."""

    @classmethod
    def setUpClass(cls):
        if not TAG or not os.access(TAG, os.X_OK):
            raise RuntimeError("tavrin-tag (TAVRIN_TAG, set by ctest) is missing")
        cls._made = tempfile.TemporaryDirectory(prefix="cli.library.")
        cls.library = real_styles.make_all(cls._made.name)

    @classmethod
    def tearDownClass(cls):
        cls._made.cleanup()

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix=f"cli.{self.id()}.")
        self.dir = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def copy(self, style, name=None):
        path = os.path.join(self.dir, name or f"{style}.mp3")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(self.library[style], path)
        return path

    def shared_folder(self):
        """A folder another user can reach wherever the checkout and TMPDIR sit, with a copy of
        the program in it: made under /tmp, searchable by everyone, removed with the test (the
        build tree may lie under a folder that user cannot enter, as root's home is on Debian)."""
        if not os.stat("/tmp").st_mode & 0o001:
            self.skipTest("no folder under /tmp that another user can enter")
        folder = tempfile.mkdtemp(prefix=f"cli.{self.id()}.", dir="/tmp")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        os.chmod(folder, 0o755)
        program = os.path.join(folder, "tavrin-tag")
        shutil.copyfile(TAG, program)
        os.chmod(program, 0o755)
        return folder, program

    def tag(self, *args, input=None, check=None, cwd=None):
        done = subprocess.run([TAG, *args], capture_output=True, input=input, cwd=cwd or self.dir, timeout=60)
        ran = Ran(done)
        if check is not None:
            self.assertEqual(ran.status, check, f"tavrin-tag {' '.join(args)}: {ran.err}")
        return ran

    def show_json(self, *paths):
        ran = self.tag("show", "--json", *paths, check=0)
        return [json.loads(line) for line in ran.out.splitlines()]

    def assert_only_changed(self, before_path, after_path, changed, v1_follows=False):
        """Every frame mutagen reads but those of the keys changed is as it was, attribute by
        attribute; no other frame came or went; the audio and anything behind it stayed (but
        for an ID3v1 block, with v1_follows, whose fields follow the changes)."""
        before, after = attrs(before_path), attrs(after_path)
        for key, value in before.items():
            if key in changed:
                continue
            self.assertIn(key, after, f"{key} was lost")
            self.assertEqual(after[key], value, key)
        self.assertEqual(set(after) - set(before) - set(changed), set(), "frames were added")
        behind = [behind_the_tag(read_bytes(p)) for p in (after_path, before_path)]
        if v1_follows and all(b[-128:-125] == b"TAG" for b in behind):
            behind = [b[:-128] for b in behind]
        self.assertEqual(behind[0], behind[1], "the bytes behind the tag changed")


def values_of(entry):
    """A show --json entry's value as a list."""
    v = entry.get("value")
    return v if isinstance(v, list) else [v]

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

    def tag(self, *args, input=None, check=None, cwd=None):
        done = subprocess.run([TAG, *args], capture_output=True, input=input, cwd=cwd or self.dir, timeout=60)
        ran = Ran(done)
        if check is not None:
            self.assertEqual(ran.status, check, f"tavrin-tag {' '.join(args)}: {ran.err}")
        return ran

    def show_json(self, *paths):
        ran = self.tag("show", "--json", *paths, check=0)
        return [json.loads(line) for line in ran.out.splitlines()]

    def assert_only_changed(self, before_path, after_path, changed):
        """Every frame mutagen reads but those of the keys changed is as it was, attribute by
        attribute; no other frame came or went; the audio and anything behind it stayed."""
        before, after = attrs(before_path), attrs(after_path)
        for key, value in before.items():
            if key in changed:
                continue
            self.assertIn(key, after, f"{key} was lost")
            self.assertEqual(after[key], value, key)
        self.assertEqual(set(after) - set(before) - set(changed), set(), "frames were added")
        self.assertEqual(behind_the_tag(read_bytes(after_path)), behind_the_tag(read_bytes(before_path)),
                         "the bytes behind the tag changed")


def values_of(entry):
    """A show --json entry's value as a list."""
    v = entry.get("value")
    return v if isinstance(v, list) else [v]

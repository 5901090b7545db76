"""saved_check itself: quiet on a save that keeps everything (mutagen's own, where the version
stays), and naming each kind of damage a save can do."""

import os
import shutil
import struct
import tempfile
import unittest

import interop_support as support
import real_styles
import saved_check


class SavedCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._made = tempfile.TemporaryDirectory(prefix="interop.saved_check.")
        cls.files = real_styles.make_all(cls._made.name)

    @classmethod
    def tearDownClass(cls):
        cls._made.cleanup()

    def resaved(self, style, change, version=None):
        """A copy of the style's file loaded by mutagen, changed, saved by mutagen."""
        from mutagen.id3 import ID3
        folder = tempfile.mkdtemp(dir=self._made.name)
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "after.mp3")
        shutil.copyfile(self.files[style], path)
        tags = ID3(path, translate=False, load_v1=False)
        change(tags)
        version = version or tags.version[1]
        if version == 3 and tags.version[1] == 4:
            tags.update_to_v23()
        tags.save(path, v2_version=version, v23_sep="/")
        return path

    def check(self, style, after, version, **kw):
        return saved_check.check(self.files[style], after, version, style, **kw)

    def test_a_save_that_keeps_everything_passes(self):
        for style in ("picard24", "picard23", "itunes23", "foobar24", "mp3tag23", "dates23", "wmp23"):
            with self.subTest(style=style):
                after = self.resaved(style, lambda t: None)
                self.assertEqual(self.check(style, after, 4 if style.endswith("24") else 3), [])

    def test_the_window_defaults_and_an_edit_are_allowed_only_when_declared(self):
        import mutagen.id3 as m

        def change(t):
            t.add(m.TENC(encoding=0, text=[saved_check.WINDOW_ENCODER]))
            t.add(m.WXXX(encoding=0, desc="", url=saved_check.WINDOW_LINK))
            t.add(m.TIT2(encoding=3, text=["New"]))

        after = self.resaved("picard24", change)
        self.assertEqual(self.check("picard24", after, 4, edited={"TIT2": "New"}, defaults=True), [])
        errors = self.check("picard24", after, 4)
        self.assertEqual(sorted(e.split(" ")[0] + " " + e.split(" ")[1] for e in errors),
                         ["added: TENC", "added: WXXX:", "changed: TIT2"])

    def test_an_edit_named_by_its_key_allows_that_frame_alone(self):
        import mutagen.id3 as m

        def typed(t):
            t.add(m.COMM(encoding=1, lang="eng", desc="", text=["typed"]))

        def over_smpb(t):
            typed(t)
            t.add(m.COMM(encoding=0, lang="eng", desc="iTunSMPB", text=["typed"]))

        edited = {"COMM::eng": "typed"}
        self.assertEqual(self.check("itunes23", self.resaved("itunes23", typed), 3, edited=edited), [])
        errors = self.check("itunes23", self.resaved("itunes23", over_smpb), 3, edited=edited)
        self.assertTrue(any(e.startswith("changed: COMM:iTunSMPB:eng") for e in errors), errors)

    def test_each_damage_is_named(self):
        import mutagen.id3 as m
        cases = [
            ("itunes23", lambda t: t.delall("COMM:iTunSMPB:eng"), "lost: COMM:iTunSMPB:eng"),
            ("picard24", lambda t: t.add(m.TPE1(encoding=3, text=["First Artist"])), "changed: TPE1"),
            ("picard24", lambda t: t.add(m.TDRC(encoding=3, text=["2003"])), "changed: TDRC"),
            ("foobar24", lambda t: t.add(m.COMM(encoding=3, lang="deu", desc="", text=["x"])), "changed: COMM::deu"),
            ("foobar24", lambda t: t.add(m.TXXX(encoding=3, desc="", text=["x"])), "added: TXXX:"),
            ("mp3tag23", lambda t: t.add(m.TALB(encoding=0, text=["Das Album"])), "changed: TALB encoding 1 became 0"),
        ]
        for style, change, expected in cases:
            with self.subTest(expected=expected):
                after = self.resaved(style, change)
                errors = self.check(style, after, 4 if style.endswith("24") else 3)
                self.assertTrue(any(e.startswith(expected) for e in errors), errors)

    def test_an_id3v23_output_with_id3v24_contents_is_named(self):
        # mutagen converts what it writes into a 2.3 tag, so the faulty tag is laid out here.
        def frame(fid, content):
            return fid + struct.pack(">I", len(content)) + b"\0\0" + content

        tag = real_styles._tag_bytes(3, [frame(b"TPE1", b"\x03Die Band"), frame(b"TALB", b"\x00Das\x00Album"),
                                         frame(b"TCP\x00", b"\x001"), frame(b"TDRC", b"\x002011"),
                                         frame(b"TXXX", b"\x00ids\x00one\x00two\x00")])
        before = support.read_bytes(self.files["mp3tag23"])
        after = os.path.join(tempfile.mkdtemp(dir=self._made.name), "after.mp3")
        with open(after, "wb") as f:
            f.write(tag + before[support.read_tag(before).total:])
        errors = self.check("mp3tag23", after, 3)
        for expected in ("raw: TPE1 in text encoding 3, which ID3v2.3 lacks",
                         "raw: TALB holds zero-separated strings 'Das\\x00Album'",
                         "raw: frame identifier 'TCP\\x00'", "raw: TDRC in an ID3v2.3 tag",
                         "raw: TXXX holds zero-separated strings 'one\\x00two'"):
            self.assertIn(expected, errors)

    def test_changed_audio_and_a_lost_flag_are_named(self):
        after = self.resaved("flags24", lambda t: None)
        with open(after, "r+b") as f:
            f.seek(-200, os.SEEK_END)
            byte = f.read(1)
            f.seek(-200, os.SEEK_END)
            f.write(bytes([byte[0] ^ 0xFF]))
        errors = self.check("flags24", after, 4)
        self.assertIn("audio: the bytes after the tag changed", errors)
        self.assertIn("raw: flagged TXXX (read-only) not found as stored", errors)
        self.assertIn("kept: POPM:stale@example.org should be gone", errors)


if __name__ == "__main__":
    unittest.main()

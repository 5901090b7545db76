"""Files tagged in the styles of people's libraries (real_styles), updated the way the window
does it (updateprobe: read both tags, the window's defaults in empty boxes, write both back,
old frames kept), in ID3v2.3 and 2.4, without an edit and with only the title edited.
saved_check then finds no frame lost, none changed but the title, and only the window's
encoder and link added; the audio unchanged; an ID3v2.3 output free of ID3v2.4's encodings,
zero-separated lists and odd identifiers. An emptied comment removes that comment alone.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import real_styles
import saved_check

NEW_TITLE = "Edited Títle ✓"

# Styles whose tag holds a comment with an empty description, the one the comment box shows.
COMMENTED = ("itunes23", "itunes22", "itunes_exthdr23", "foobar24", "mp3tag23", "unsync23", "eyed3_24",
             "eyed3_23")

# Cases the module does not yet get right: (style, version, title edited) -> why. Each still
# runs; while it fails it is reported as skipped with its reason and what differed, and once
# it passes it passes (and says that its entry can go).
NOT_YET = {}


class RealStyles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if "UPDATEPROBE" not in os.environ or not os.access(os.environ["UPDATEPROBE"], os.X_OK):
            raise RuntimeError("updateprobe (UPDATEPROBE, set by ctest) is missing")
        cls._made = tempfile.TemporaryDirectory(prefix="interop.real_styles.")
        cls.files = real_styles.make_all(cls._made.name)

    @classmethod
    def tearDownClass(cls):
        cls._made.cleanup()

    def update(self, style, version, edits):
        folder = tempfile.mkdtemp(prefix=f"interop.{style}.", dir=self._made.name)
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "saved.mp3")
        shutil.copyfile(self.files[style], path)
        done = subprocess.run([os.environ["UPDATEPROBE"], path, str(version),
                               *(f"{k}={v}" for k, v in edits.items())], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        result = json.loads(done.stdout)
        self.assertTrue(result["v2"])
        self.emptied = result["emptied"]
        return path

    def run_case(self, style, version, edit_title):
        edits = {"Title": NEW_TITLE} if edit_title else {}
        after = self.update(style, version, edits)
        errors = saved_check.check(self.files[style], after, version, style,
                                   edited={"TIT2": NEW_TITLE} if edit_title else None, defaults=True)
        known = NOT_YET.get((style, version, edit_title))
        if known and errors:
            self.skipTest(f"not yet: {known}; {len(errors)} differences, first: {errors[0]}")
        if known:
            sys.stderr.write(f"{style} ID3v2.{version}: passes now, its NOT_YET entry can go\n")
        self.assertEqual(errors, [], f"{style} saved as ID3v2.{version}")

    def test_emptied_comment_removes_that_comment_alone(self):
        """The comment box emptied: the comment it showed goes, iTunes' own comments and the
        other language's stay."""
        for style in COMMENTED:
            for version in (3, 4):
                with self.subTest(style=style, version=version):
                    after = self.update(style, version, {"Comment": ""})
                    self.assertIn("Comment", self.emptied, "the style's comment was not read")
                    errors = saved_check.check(self.files[style], after, version, style,
                                               removed=[("COMM", self.emptied["Comment"])], defaults=True)
                    self.assertEqual(errors, [])

    def test_changed_year_replaces_the_whole_date(self):
        """A new year replaces the old date and time with it: TYER, TDAT, TIME or TDRC."""
        for style in ("dates23", "eyed3_23", "foobar24", "flags24", "itunes22"):
            for version in (3, 4):
                with self.subTest(style=style, version=version):
                    after = self.update(style, version, {"Year": "2010"})
                    errors = saved_check.check(self.files[style], after, version, style,
                                               edited={"TDRC": "2010"}, defaults=True)
                    self.assertEqual(errors, [])

    def test_saving_again_changes_nothing_more(self):
        """A second update of an updated file adds nothing and loses nothing."""
        for style in ("picard24", "itunes22", "flags24"):
            for version in (3, 4):
                with self.subTest(style=style, version=version):
                    once = self.update(style, version, {})
                    twice = os.path.join(os.path.dirname(once), "twice.mp3")
                    shutil.copyfile(once, twice)
                    subprocess.run([os.environ["UPDATEPROBE"], twice, str(version)], check=True,
                                   capture_output=True)
                    self.assertEqual(saved_check.check(once, twice, version, style, defaults=True), [])


def _add_case(style, version, edit_title):
    name = f"test_{style}_v2{version}_{'title_edited' if edit_title else 'unedited'}"

    def test(self):
        self.run_case(style, version, edit_title)

    test.__name__ = name
    setattr(RealStyles, name, test)


for _style in real_styles.STYLES:
    for _version in (3, 4):
        for _edit in (False, True):
            _add_case(_style, _version, _edit)


if __name__ == "__main__":
    unittest.main()

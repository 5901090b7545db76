"""Covers with tavrin-tag: set --picture adds or replaces the picture of a type byte for byte,
its MIME type told by the content, the other pictures and frames kept; remove --picture
takes out one type or all; extract-picture writes them out byte for byte and replaces no
other file without --force.
"""

import os
import subprocess
import unittest

import real_styles
from library import LibraryCase, load, read_bytes


def pictures(path):
    return sorted((p.type, p.mime, p.desc, p.data) for p in load(path).getall("APIC"))


class Pictures(LibraryCase):
    def setUp(self):
        super().setUp()
        # A JPEG under a name that says PNG: the content decides.
        self.red = os.path.join(self.dir, "red.png")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=red:s=24x16", "-frames:v", "1",
                        "-f", "image2", "-c:v", "mjpeg", self.red], check=True)

    def test_set_replaces_the_picture_of_its_type_and_keeps_the_others(self):
        for style in ("picard24", "picard23", "itunes23", "foobar24", "itunes22"):
            with self.subTest(style=style):
                before = self.copy(style)
                path = self.copy(style, "after.mp3")
                self.tag("set", "--picture", self.red, path, check=0)
                red = read_bytes(self.red)
                self.assertEqual([(m, d) for t, m, _, d in pictures(path) if t == 3], [("image/jpeg", red)])
                others = [p for p in pictures(before) if p[0] != 3]
                self.assertEqual([p for p in pictures(path) if p[0] != 3], others)
                if style != "itunes22":  # 2.2 is written as 2.3: its frames are renamed
                    self.assert_only_changed(before, path, {k for k in load(before).keys() if k.startswith("APIC")} | {"APIC:"})
                self.tag("set", "--picture", self.red, "--picture-type", "back", "--picture-description", "Rückseite",
                         path, check=0)
                self.assertIn((4, "image/jpeg", "Rückseite", red), pictures(path))
                self.assertEqual(len([p for p in pictures(path) if p[0] == 4]), 1)

    def test_only_jpeg_and_png_are_taken(self):
        path = self.copy("picard24")
        before = read_bytes(path)
        notes = os.path.join(self.dir, "cover.jpg")
        with open(notes, "w") as f:
            f.write("not an image")
        ran = self.tag("set", "--picture", notes, path)
        self.assertEqual(ran.status, 2)
        self.assertIn("is neither a JPEG nor a PNG image", ran.err)
        self.assertEqual(read_bytes(path), before)

    def test_remove_one_type_or_all(self):
        before = self.copy("picard24", "before.mp3")
        path = self.copy("picard24")
        self.tag("remove", "--picture", "back", path, check=0)
        self.assertEqual([p[0] for p in pictures(path)], [3])
        self.assert_only_changed(before, path, {"APIC:back"})
        self.tag("remove", "--picture", path, check=0)
        self.assertEqual(pictures(path), [])
        self.assert_only_changed(before, path, {"APIC:back", "APIC:"})

    def test_extract_writes_the_bytes_and_replaces_nothing_unasked(self):
        path = self.copy("picard24")
        out = os.path.join(self.dir, "covers") + "/"
        self.tag("extract-picture", "-o", out, path, check=0)
        self.assertEqual(read_bytes(out + "cover.png"), real_styles.FRONT)
        self.tag("extract-picture", "--type", "back", "-o", out, path, check=0)
        self.assertEqual(read_bytes(out + "back.jpg"), real_styles.BACK)
        # The same picture again: nothing to do. Another one under that name: refused.
        self.tag("extract-picture", "-o", out, path, check=0)
        self.tag("set", "--picture", self.red, path, check=0)
        ran = self.tag("extract-picture", "-o", out + "cover.png", path)
        self.assertEqual((ran.status, ran.err), (1, f"tavrin-tag: {path}: {out}cover.png exists (--force replaces it)\n"))
        self.assertEqual(read_bytes(out + "cover.png"), real_styles.FRONT)
        self.tag("extract-picture", "--force", "-o", out + "cover.png", path, check=0)
        self.assertEqual(read_bytes(out + "cover.png"), read_bytes(self.red))
        # Beside the song by default, named by the content's type.
        self.tag("extract-picture", path, check=0)
        self.assertEqual(read_bytes(os.path.join(self.dir, "cover.jpg")), read_bytes(self.red))
        ran = self.tag("extract-picture", "--type", "leaflet", path)
        self.assertEqual(ran.status, 1)
        self.assertIn("no picture of the type leaflet", ran.err)
        self.assertEqual(sorted(os.listdir(out)), ["back.jpg", "cover.png"])


if __name__ == "__main__":
    unittest.main()

"""tavrin-tag set and remove by key over a library in the styles of Picard, iTunes (2.3 and
2.2), foobar2000, Mp3tag and eyeD3: each command changes exactly the frames it names, as
mutagen reads them, and keeps every other frame and every byte behind the tag; lists, values
from files, the checks of dates, numbers and genres, and a bad value that leaves every file of
the run as it was.
"""

import os
import unittest

from library import LibraryCase, id3v1_of, load, read_bytes

# (style, arguments of set, {mutagen key: its text after, or None: gone}). A 2.3 tag keeps a
# list as one string joined with "/" and a date as TYER and TDAT.
SET_CASES = (
    ("itunes23", ["comment=Mine"], {"COMM::eng": ["Mine"]}),
    ("itunes23", ["COMM:iTunNORM:eng="], {"COMM:iTunNORM:eng": None}),
    ("itunes23", ["compilation=0", "albumartistsort=Sorted"], {"TCMP": ["0"], "TSO2": ["Sorted"]}),
    ("picard24", ["musicbrainz_artistid=id-1", "musicbrainz_artistid=id-2"],
     {"TXXX:MusicBrainz Artist Id": ["id-1", "id-2"]}),
    # Picard spells the replay gain descriptions in lower case: the everyday name finds them.
    ("picard24", ["replaygain_track_gain=-1.00 dB"], {"TXXX:replaygain_track_gain": ["-1.00 dB"]}),
    ("picard24", ["TXXX:ASIN=", "TSO2=New sort", "TDOR=2000"], {"TXXX:ASIN": None, "TSO2": ["New sort"], "TDOR": ["2000"]}),
    ("picard24", ["artist=A", "artist=B", "genre=Jazz", "genre=(17)"], {"TPE1": ["A", "B"], "TCON": ["Jazz", "Rock"]}),
    ("picard23", ["artist=A", "artist=B", "genre=Jazz"], {"TPE1": ["A/B"], "TCON": ["(8)Jazz"]}),
    ("picard23", ["TXXX:MusicBrainz Album Id=new-id"], {"TXXX:MusicBrainz Album Id": ["new-id"]}),
    ("foobar24", ["COMM::deu=Neu", "WXXX:Band homepage=https://new.example.org/"],
     {"COMM::deu": ["Neu"], "WXXX:Band homepage": "https://new.example.org/"}),
    ("foobar24", ["date=2021-05-03T10:30", "bpm=128", "track=3/12", "disc=1/2"],
     {"TDRC": ["2021-05-03 10:30"], "TBPM": ["128"], "TRCK": ["3/12"], "TPOS": ["1/2"]}),
    ("mp3tag23", ["date=2021-05-03", "USLT::deu="], {"TYER": ["2021"], "TDAT": ["0305"], "USLT::deu": None}),
    ("mp3tag23", ["year=1999", "TXXX:MOOD=happy"], {"TYER": ["1999"], "TXXX:MOOD": ["happy"]}),
    ("eyed3_24", ["title=Neu ✓", "TXXX:mydesc="], {"TIT2": ["Neu ✓"], "TXXX:mydesc": None}),
    ("dates23", ["TDAT=2512"], {"TDAT": ["2512"]}),
)


def text_of(frame):
    from mutagen.id3 import UrlFrame, USLT
    if isinstance(frame, UrlFrame):
        return frame.url
    if isinstance(frame, USLT):
        return [frame.text]
    return [str(t) for t in frame.text]


class SetByKey(LibraryCase):
    def test_each_key_changes_its_frame_alone(self):
        for style, args, expected in SET_CASES:
            with self.subTest(style=style, args=args):
                before = self.copy(style)
                after = self.copy(style, "after.mp3")
                self.tag("set", *args, after, check=0)
                self.assert_only_changed(before, after, set(expected), v1_follows=True)
                frames = {f.HashKey: f for f in load(after).values()}
                for key, text in expected.items():
                    if text is None:
                        self.assertNotIn(key, frames)
                    else:
                        self.assertEqual(text_of(frames[key]), text, key)
                self.assertEqual(load(after).version, load(before).version)

    def test_comment_is_the_plain_comment_alone(self):
        # iTunes files without a comment of the user's: comment= adds one beside iTunNORM and
        # its siblings, and removing it removes nothing else.
        before = self.copy("itunes23", "before.mp3")
        tags = load(before)
        tags.delall("COMM::eng")
        tags.save(before, v2_version=3)
        path = self.copy("itunes23")
        tags.save(path, v2_version=3)
        self.tag("set", "comment=", path, check=0)
        self.assertEqual(read_bytes(path), read_bytes(before))
        self.tag("set", "comment=Mine", path, check=0)
        self.assert_only_changed(before, path, {"COMM::eng"})
        self.assertEqual(load(path)["COMM::eng"].text, ["Mine"])

    def test_removing_what_a_file_does_not_hold_writes_nothing(self):
        for style in ("itunes22", "foobar24"):
            with self.subTest(style=style):
                path = self.copy(style)
                before = read_bytes(path)
                self.tag("remove", "--frame", "TXXX:nothing", "--frame", "COMM:x", "--frame", "composer", "--picture", "leaflet", path, check=0)
                self.tag("set", "COMM:none:fra=", path, check=0)
                self.assertEqual(read_bytes(path), before)

    def test_version_22_is_written_as_23_with_every_frame(self):
        path = self.copy("itunes22")
        before = {f.HashKey: str(f) for f in load(path, translate=True).values()}
        self.tag("set", "title=New", path, check=0)
        tags = load(path, translate=True)
        self.assertEqual(tags.version[:2], (2, 3))
        after = {f.HashKey: str(f) for f in tags.values()}
        before["TIT2"] = "New"
        self.assertEqual(after, before)

    def test_values_from_a_file_and_from_standard_input(self):
        path = self.copy("foobar24")
        lyrics = os.path.join(self.dir, "lyrics.txt")
        with open(lyrics, "w", encoding="utf-8") as f:
            f.write("Zeile eins\nZeile zwei\n")
        self.tag("set", "lyrics=@" + lyrics, "title=@-", "comment=@@at", path, input=b"From a pipe\n", check=0)
        frames = {f.HashKey: f for f in load(path).values()}
        self.assertEqual(frames["USLT::eng"].text, "Zeile eins\nZeile zwei")  # line feeds as given, no CR
        self.assertEqual(frames["TIT2"].text, ["From a pipe"])
        self.assertEqual(frames["COMM::eng"].text, ["@at"])

    def test_remove_frame_and_v1(self):
        path = self.copy("eyed3_23")
        before = self.copy("eyed3_23", "before.mp3")
        self.tag("remove", "--frame", "COMM:Beschreibung:deu", "--frame", "title", path, check=0)
        self.assert_only_changed(before, path, {"COMM:Beschreibung:deu", "TIT2"})
        self.assertNotIn("TIT2", load(path))
        self.assertEqual(read_bytes(path)[-128:], read_bytes(before)[-128:], "the ID3v1 block stays")
        self.tag("remove", "--v1", path, check=0)
        self.assertNotEqual(read_bytes(path)[-128:-125], b"TAG")

    def test_bad_values_leave_every_file_of_the_run_as_it_was(self):
        files = [self.copy(s) for s in ("picard24", "itunes23", "mp3tag23")]
        before = [read_bytes(f) for f in files]
        bad = (["year=abcd"], ["date=2021-13-01"], ["date=2021-02-30"], ["track=x/y"], ["disc=1/"], ["bpm=fast"],
               ["genre=(999)"], ["genre=300"], ["compilation=yes"], ["TDAT=3201"], ["title=ok", "TIME=2460"],
               ["website=http://例え.jp/"], ["WOAR=http://a/", "WOAR=http://b/"], ["UFID:ownér✓=x"])
        for args in bad:
            with self.subTest(args=args):
                ran = self.tag("set", "title=Changed", *args, *files)
                self.assertEqual(ran.status, 2, ran.err)
                self.assertIn("no file was changed", ran.err)
                self.assertEqual([read_bytes(f) for f in files], before)

    def test_keys_that_name_no_frame_are_refused(self):
        path = self.copy("picard24")
        for key, message in (("nosuch", "no such key: nosuch"), ("TIT2:x", "TIT2 frames have no description"),
                             ("COMM:a:english", "a language is three letters"), ("APIC:", "cannot be set from text")):
            with self.subTest(key=key):
                ran = self.tag("set", key + "=x", path)
                self.assertEqual(ran.status, 2)
                self.assertIn(message, ran.err)
                self.assertIn("Usage: tavrin-tag set", ran.err)


class ID3v1InStep(LibraryCase):
    """Where a file has an ID3v1 block, a change of a field the block holds is made there too."""

    def test_a_change_of_a_field_the_block_holds_is_made_there(self):
        path = self.copy("eyed3_23")
        before = id3v1_of(path)
        self.tag("set", "album=X", "genre=Jazz", "composer=C", path, check=0)
        self.assertEqual(id3v1_of(path), dict(before, Album="X", Genre="Jazz"))
        self.assertEqual(load(path)["TALB"].text, ["X"])
        left = self.copy("eyed3_23", "left.mp3")
        self.tag("set", "--leave-v1", "album=X", left, check=0)
        self.assertEqual(id3v1_of(left), before)

    def test_a_file_with_the_block_alone_gets_a_tag_from_its_values(self):
        path = self.copy("eyed3_23")
        self.tag("remove", "--v2", path, check=0)
        v1 = id3v1_of(path)
        self.tag("set", "comment=x", path, check=0)
        tags = load(path)
        self.assertEqual({k: tags[k].text for k in ("TIT2", "TPE1", "TALB", "COMM::eng")},
                         {"TIT2": [v1["Title"]], "TPE1": [v1["Artist"]], "TALB": [v1["Album"]], "COMM::eng": ["x"]})
        self.assertEqual(id3v1_of(path), dict(v1, Comment="x"))


if __name__ == "__main__":
    unittest.main()

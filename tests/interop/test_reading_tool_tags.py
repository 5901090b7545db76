"""ReadID3v1 and ReadID3v2 give the fields that mutagen, eyeD3, id3v2 and ffmpeg wrote, by the
frame table's rules:

- a text frame fills its field whole; an ID3v2.4 frame holding several strings gives them
  joined with "/";
- Year comes from TYER whole or from the first four characters of TDRC; ReleaseTime keeps
  the first four characters of TDRL;
- TDOR and TIPL (and their ID3v2.3 forms TORY and IPLS) fill no field;
- Genre is TCON passed through the "(n)" genre notation;
- Comment, UserText, Link and Lyrics hold the last COMM, TXXX, WXXX and USLT frame of the
  tag with an empty description, or the last of its kind when none has one;
- text read from a tag carries its line ends as CR LF.
"""

import unittest

import tool_tags as tt
from interop_support import (V2_FIELDS, StreamCase, cp1252, crlf, mutagen_frames, probe_read, read_bytes,
                             read_tag)


def last_value(frames, frame_id):
    """The value the record takes from a kind: its last frame with an empty description, or
    the last of the kind when none has one, in file order."""
    kind = [f for f in frames if f.FrameID == frame_id]
    if not kind:
        return ""
    plain = [f for f in kind if getattr(f, "desc", "") == ""]
    f = (plain or kind)[-1]
    if frame_id == "WXXX":
        return f.url
    if frame_id == "USLT":
        return crlf(f.text)
    return crlf(f.text[0])


class ToolTags(StreamCase):
    stream_names = ("cbr128_joint_info",)

    def tagged_copy(self, name):
        return self.copy_stream("cbr128_joint_info", name)

    def read(self, path):
        result = probe_read(path)
        self.assertEqual(sorted(result["v2"]["tag"]), sorted(V2_FIELDS))
        return result

    def assert_v2(self, result, expected):
        """Every one of the 57 fields: the expected value, or empty."""
        self.assertTrue(result["v2"]["ok"], "ReadID3v2 found no tag")
        got = {k: v for k, v in result["v2"]["tag"].items() if v != ""}
        self.assertEqual(got, {k: v for k, v in expected.items() if v != ""})

    def assert_file_order(self, path, frames):
        """mutagen lists frames in file order; the 'last frame' expectations rely on it."""
        self.assertEqual([f.FrameID for f in frames], [f.id for f in read_tag(read_bytes(path)).frames])

    # ---- mutagen ---------------------------------------------------------------------------

    def test_mutagen_v24_in_every_encoding(self):
        path = self.tagged_copy("mutagen24.mp3")
        tt.tag_with_mutagen(path, 4)
        _, frames = mutagen_frames(path)
        self.assert_file_order(path, frames)
        self.assertEqual({f.encoding for f in frames if f.FrameID in ("TIT2", "TPE1", "TPE2", "TCOM")},
                         {0, 1, 2, 3})
        self.assert_v2(self.read(path), {
            "Title": tt.GREEK, "Artist": tt.CYRILLIC, "Album": tt.JAPANESE,
            "Band": tt.NON_BMP,                      # UTF-16 big-endian with a surrogate pair
            "Conductor": "First Conductor/Second Conductor",  # v2.4 multi-string frame: joined
            "Composer": "Müller-Thurgau",            # ISO-8859-1
            "Year": "2004",                          # TDRC 2004-05-06: the year only
            "ReleaseTime": "2005",                   # TDRL: the year only
            "TaggingTime": "2021-02-03T04:05:06", "EncodingTime": "2020-01-02",
            # TDOR and TIPL fill nothing; TMCL's pair list is joined like any list.
            "MusicianCredits": "guitar/John Roe",
            # mutagen reads TCON Jazz\0Rock as two genres; the record shows both.
            "Genre": "Jazz/Rock",
            "Track": "5/12", "PerformerSortOrder": "Tchaikovsky, Pyotr", "Mood": "Спокойный",
            "Copyright": "℗ 2004 Label", "EncodingSettings": "LAME 3.100 -V2", "BPM": "120",
            "InitialKey": "C#m", "Language": "rus",
            "Comment": last_value(frames, "COMM"), "UserText": last_value(frames, "TXXX"),
            "Link": last_value(frames, "WXXX"), "Lyrics": last_value(frames, "USLT"),
            "ArtistURL": "https://example.org/artist", "CommercialURL": "https://example.org/buy",
        })
        # Of three comments in three languages, the last one without a description counts,
        # though the described German one comes last (mutagen orders frames by size).
        self.assertNotEqual([f.desc for f in frames if f.FrameID == "COMM"][-1], "")

    def test_mutagen_genre_notations(self):
        """TCON as the ID3v2 versions write genres, against mutagen's reading of them."""
        import mutagen.id3 as m
        cases = (
            # (strings of the frame, the module's Genre)
            (["(17)"], "Rock"), (["(17)Rock"], "Rock"), (["(RX)"], "Remix"), (["(CR)"], "Cover"),
            (["Jazz", "Rock"], "Jazz/Rock"),  # v2.4 list: joined with "/"
            (["(8)(17)"], "Jazz"),        # v2.3 list of references: only the first counts
            # ID3v2.4 lets a genre be the bare ID3v1 number; mutagen reads "17" as Rock. The
            # module takes the "(n)" notation only and shows a bare number as it stands.
            (["17"], "17"),
            # A reference outside the list: mutagen says "Unknown", the module shows nothing.
            (["(255)"], ""),
        )
        for strings, genre in cases:
            with self.subTest(strings=strings):
                path = self.tagged_copy("genre.mp3")
                t = m.ID3()
                t.add(m.TCON(encoding=0, text=strings))
                t.save(path, v2_version=4)
                self.assertEqual(self.read(path)["v2"]["tag"]["Genre"], genre)
                mutagen_genres = m.ID3(path)["TCON"].genres
                if len(strings) > 1:
                    self.assertEqual("/".join(mutagen_genres), genre)
                elif strings not in (["17"], ["(255)"]):
                    self.assertEqual(mutagen_genres[0], genre)

    def test_mutagen_v23_after_its_own_conversion(self):
        path = self.tagged_copy("mutagen23.mp3")
        tt.tag_with_mutagen(path, 3)
        tags, frames = mutagen_frames(path)
        self.assert_file_order(path, frames)
        self.assertEqual(tags.version, (2, 3, 0))
        # ID3v2.3 has no UTF-8: mutagen stored every non-Latin text as UTF-16 with a BOM.
        self.assertTrue(all(f.encoding in (0, 1) for f in frames if hasattr(f, "encoding")))
        self.assert_v2(self.read(path), {
            "Title": tt.GREEK, "Artist": tt.CYRILLIC, "Album": tt.JAPANESE, "Band": tt.NON_BMP,
            # mutagen joins several strings with "/" for ID3v2.3; the frame is read whole.
            "Conductor": "First Conductor/Second Conductor",
            "Composer": "Müller-Thurgau",
            "Year": "2004",                          # TDRC became TYER 2004 (and TDAT 0605)
            # TDRL, TDTG, TDEN, TSOP and TMOO have no ID3v2.3 form: mutagen dropped them.
            # TDOR became TORY and TIPL/TMCL became IPLS, which fill no field.
            "Genre": "Jazz/Rock",                    # no "(n)" reference: kept as written
            "Track": "5/12", "Copyright": "℗ 2004 Label", "EncodingSettings": "LAME 3.100 -V2",
            "BPM": "120", "InitialKey": "C#m", "Language": "rus",
            "Comment": last_value(frames, "COMM"), "UserText": last_value(frames, "TXXX"),
            "Link": last_value(frames, "WXXX"), "Lyrics": last_value(frames, "USLT"),
            "ArtistURL": "https://example.org/artist", "CommercialURL": "https://example.org/buy",
        })

    # ---- eyeD3 -----------------------------------------------------------------------------

    def eyed3_expected(self, frames):
        return {
            "Artist": tt.CYRILLIC, "Album": tt.JAPANESE, "Title": "Καλημέρα 𝄞",
            "Track": "05/12",                        # eyeD3 writes the track with a leading zero
            "Genre": "Rock", "Year": "2004", "BPM": "120", "Publisher": "Publisher Ü",
            "Comment": last_value(frames, "COMM"), "UserText": "user value",
            "Link": "http://example.org/u", "Lyrics": "line one\r\nline two",
            "ArtistURL": "http://example.org/artist",
        }

    def test_eyed3_v23_and_v24(self):
        for version, year_frame in (("2.3", "TYER"), ("2.4", "TDRC")):
            with self.subTest(version=version):
                path = self.tagged_copy(f"eyed3_{version}.mp3")
                tt.tag_with_eyed3(path, version)
                tags, frames = mutagen_frames(path)
                self.assert_file_order(path, frames)
                self.assertIn(year_frame, tags)
                # eyeD3 puts the comment with a description after the plain one: the record's
                # Comment is the plain one all the same.
                self.assertEqual(last_value(frames, "COMM"), "plain comment")
                self.assert_v2(self.read(path), self.eyed3_expected(frames))

    def test_eyed3_v10_and_v11(self):
        common = {"Artist": "Artíst", "Album": "Album", "Title": "Title", "Year": "2004", "Genre": "Rock"}
        cases = (
            # ID3v1.0: 30 comment bytes, no track (eyeD3 drops the track number it was given).
            ("1.0", dict(common, Comment="This comment is thirty chars!!", Track="")),
            ("1.1", dict(common, Comment="a v1.1 comment", Track="7")),
        )
        for version, expected in cases:
            with self.subTest(version=version):
                path = self.tagged_copy(f"eyed3_{version}.mp3")
                tt.tag_with_eyed3(path, version)
                result = self.read(path)
                self.assertTrue(result["v1"]["ok"])
                self.assertEqual(result["v1"]["tag"], expected)
                self.assertEqual(result["mpeg"]["info"]["V1Version"], 0 if version == "1.0" else 1)
                self.assertFalse(result["v2"]["ok"])

    # ---- id3v2 (id3lib) --------------------------------------------------------------------

    def test_id3v2_tool_v23_and_v1(self):
        path = self.tagged_copy("id3v2.mp3")
        tt.tag_with_id3v2_tool(path)
        tags, frames = mutagen_frames(path)
        self.assertEqual(tags.version, (2, 3, 0))
        # id3lib stores the lyrics with three zero bytes for the language.
        self.assertEqual(read_tag(read_bytes(path)).frames[[f.FrameID for f in frames].index("USLT")]
                         .content[:5], b"\0\0\0\0\0")
        result = self.read(path)
        self.assert_v2(result, {
            "Artist": "Artíst", "Album": "Albüm", "Title": "Song Title", "Comment": "A comment",
            "Genre": "Rock",                         # TCON "(17)"
            "Year": "2004", "Track": "5/12", "UserText": "user value", "Lyrics": "lyrics line",
            "Band": "Band", "ArtistURL": "http://example.org/a",
        })
        self.assertTrue(result["v1"]["ok"])
        self.assertEqual(result["v1"]["tag"], {"Artist": "Artíst", "Album": "Albüm", "Title": "Song Title",
                                               "Year": "2004", "Genre": "Rock", "Comment": "A comment",
                                               "Track": "5"})

    # ---- ffmpeg ----------------------------------------------------------------------------

    def test_ffmpeg_v23_v24_and_v1(self):
        source = self.tagged_copy("plain.mp3")
        for v2_version in (3, 4):
            with self.subTest(v2_version=v2_version):
                path = f"{self.dir}/ffmpeg{v2_version}.mp3"
                tt.tag_with_ffmpeg(source, path, v2_version)
                tags, frames = mutagen_frames(path)
                self.assertEqual(tags.version, (2, v2_version, 0))
                self.assert_file_order(path, frames)
                result = self.read(path)
                self.assert_v2(result, {
                    "Title": tt.GREEK, "Artist": "Пётр", "Album": "Album ü", "Year": "2004", "Genre": "Rock",
                    "Track": "5/12", "Band": "Band", "Composer": "Composer", "Publisher": "Pub",
                    "Copyright": "(c) X",
                    # ffmpeg stores its own name and version in TSSE.
                    "EncodingSettings": tags["TSSE"].text[0],
                    # ffmpeg writes "comment" as TXXX:comment, not COMM; the record's UserText is
                    # the last TXXX in the file, here the custom key.
                    "UserText": last_value(frames, "TXXX"),
                })
                self.assertEqual(last_value(frames, "TXXX"), "custom value")
                # ffmpeg writes UTF-8 bytes into the ID3v1 fields. ID3v1 text is single-byte;
                # the module reads it in Windows-1252, so non-ASCII text shows as its UTF-8 bytes.
                block = read_bytes(path)[-128:]
                self.assertTrue(result["v1"]["ok"])
                self.assertEqual(result["v1"]["tag"], {
                    "Title": cp1252(block[3:33].rstrip(b"\0")), "Artist": cp1252(block[33:63].rstrip(b"\0")),
                    "Album": cp1252(block[63:93].rstrip(b"\0")), "Year": "2004", "Comment": "ffmpeg comment",
                    "Track": "5", "Genre": "Rock"})
                self.assertEqual(block[3:3 + len(tt.GREEK.encode())], tt.GREEK.encode())


if __name__ == "__main__":
    unittest.main()

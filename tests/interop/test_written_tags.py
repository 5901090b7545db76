"""What WriteID3v2, WriteID3v1, RemoveID3v2 and RemoveID3v1 leave in files that other tools
tagged, checked with mutagen (and eyeD3 for ID3v1) and with an independent walk of the raw
layout:

- every written field reads back in mutagen as written, in encoding 0 when the text is
  ISO-8859-1-safe, else UTF-16 (ID3v2.3) or UTF-8 (ID3v2.4);
- every frame of the old tag that no changed field replaces is carried over: mutagen, keying
  frames by description and language, finds none lost and none changed (the picture's bytes
  compared), in the form of the version written; frames a field replaces are the one it was
  read from (COMM, USLT, TXXX, WXXX) or every frame of its identifier (the other kinds);
- ID3v2.3 output holds no UTF-8, no zero-separated text list and no identifier padded with a
  zero byte;
- the file starts with exactly one tag, with a clean header, zero padding, and, when the tag
  had to grow, at least 1035 bytes of padding so that the next save fits;
- the MPEG frame data, from the first frame header to the ID3v1 block or the end, is byte
  for byte what it was, after every write and removal.
"""

import io
import os
import shutil
import unittest

import tool_tags as tt
from interop_support import (V2_FIELDS, StreamCase, audio_region, crlf, latin1_safe, mutagen_frames,
                             probe_read, read_bytes, read_tag, remove_v1, remove_v2, saved_orders, write_v1,
                             write_v2, written_frames)

# Every field set, in the scripts and encodings a user meets.
FULL = {
    "Artist": "Пётр Ильич Чайковский", "Album": "交響曲第六番「悲愴」", "Title": "Καλημέρα κόσμε 𝄞",
    "Year": "2004", "Genre": "rock", "Comment": "Kommentar € 日本語", "Track": "5/12", "BPM": "120",
    "EncodingTime": "2020-01-02", "Encoder": "Encoder Ü", "Link": "http://example.org/link",
    "Copyright": "© 2004 Label", "Composer": "Dvořák", "PlaylistDelay": "250", "OrigReleaseTime": "1999",
    "ReleaseTime": "2005", "TaggingTime": "2021-02-03T04:05:06", "Lyricist": "Lyricist",
    "FileType": "MPG/3", "InvolvedPeople": "Producer", "ContentGroup": "Group",
    "Subtitle": " spaces kept around ", "InitialKey": "C#m", "Language": "rus", "Length": "8000",
    "MusicianCredits": "Guitar", "MediaType": "DIG", "Mood": "Спокойный", "OrigAlbum": "Original Album",
    "OrigFilename": "original name.mp3", "OrigLyricist": "Orig Lyricist", "OrigArtist": "Orig Artist",
    "FileOwner": "Owner", "Band": "Оркестр 🎵", "Conductor": "Conductor", "RemixedBy": "Remixer",
    "PartOfSet": "1/2", "ProducedNotice": "2004 Producer", "Publisher": "Publisher",
    "RadioStation": "Radio", "RadioStationOwner": "Radio Owner", "AlbumSortOrder": "Album Sort",
    "PerformerSortOrder": "Tchaikovsky, Pyotr", "TitleSortOrder": "Title Sort", "ISRC": "USRC17607839",
    "EncodingSettings": "LAME 3.100 -V2", "SetSubtitle": "Disc One", "UserText": "user text ✓",
    "CommercialURL": "http://example.org/buy", "CopyrightURL": "http://example.org/copyright",
    "AudioFileURL": "http://example.org/file", "ArtistURL": "http://example.org/artist",
    "AudioSourceURL": "http://example.org/source", "RadioStationURL": "http://example.org/radio",
    "PaymentURL": "http://example.org/pay", "PublisherURL": "http://example.org/publisher",
    "Lyrics": "First line\r\nSecond line — ünïcödé\r\n第三行",
}
assert sorted(FULL) == sorted(V2_FIELDS)

# A few fields, the rest empty; an Album of spaces only counts as empty.
PARTIAL = {"Title": "Новое название 𝄞", "Artist": "Artist", "Year": "2010", "Genre": "My own genre",
           "Comment": "Replaced comment", "Album": "   "}

# A genre of the list is written in the "(n)Name" notation with the list's spelling; any
# other genre as typed.
WRITTEN_GENRE = {"rock": "(17)Rock", "Rock": "(17)Rock", "Jazz": "(8)Jazz", "My own genre": "My own genre",
                 "Jazz/Rock": "Jazz/Rock"}

# The ID3v2.3 names under which the writer keeps and compares frames, and the names it
# gives them back in ID3v2.4 output.
KEPT_AS = {"TDOR": "TORY", "TIPL": "IPLS", "COM ": "COMM"}
KEPT_V24 = {"TORY": "TDOR", "IPLS": "TIPL"}

TIMESTAMP_FRAMES = ("TDEN", "TDOR", "TDRC", "TDRL", "TDTG")

# Kinds told apart by description (and language): a field replaces only its own frame.
KEYED = ("COMM", "USLT", "TXXX", "WXXX")
# ID3v2.4 text frames ID3v2.3 lacks: an ID3v2.3 tag carries each in a TXXX of this
# description (mutagen drops them; TMOO as Picard's MOOD), and ID3v2.4 the ID3v2.3 ones.
CARRIED_V23 = {"TDEN": "TDEN", "TDRL": "TDRL", "TDTG": "TDTG", "TMOO": "MOOD", "TPRO": "TPRO", "TSST": "TSST"}
CARRIED_V24 = {"TRDA": "TRDA", "TSIZ": "TSIZ"}


def carrier(fid, version):
    """The key of the TXXX a written or kept frame fid goes into in the version written, or None."""
    carried = CARRIED_V23 if version == 0 else CARRIED_V24
    return "TXXX:" + carried[fid] if fid in carried else None


def comes_back(key, version=1):
    """The ID3v2.4 frame a TXXX named after it becomes again in ID3v2.4 output, or None; a
    TXXX of Picard's name (MOOD) stays one."""
    return key[5:] if key and version == 1 and key[5:] in CARRIED_V23 and key[5:] == CARRIED_V23[key[5:]] else None


# The ID3v2.4 name mutagen shows a written ID3v2.3 frame under.
V24_NAME = {"TYER": "TDRC", "TORY": "TDOR", "IPLS": "TIPL"}


def mutagen_frames_v24(path_or_bytes):
    """The frames as mutagen shows them in their ID3v2.4 form, in file order."""
    from mutagen.id3 import ID3
    data = path_or_bytes if isinstance(path_or_bytes, bytes) else read_bytes(path_or_bytes)
    try:
        tags = ID3(io.BytesIO(data), load_v1=False)
    except Exception:  # no tag
        from mutagen.id3 import ID3 as Empty
        tags = Empty()
    return tags, list(tags.values())


def normalised(frame, version):
    """What a frame holds, encoding and list form aside: ID3v2.3 holds a list as one string
    joined with "/", an original release time as its year, a recording time to the minute."""
    out = []
    for attr in ("desc", "lang", "mime", "type", "owner", "email", "rating", "count", "data", "url", "people"):
        if hasattr(frame, attr):
            out.append((attr, getattr(frame, attr)))
    if hasattr(frame, "text"):
        text = frame.text if isinstance(frame.text, list) else [frame.text]
        joined = "/".join(str(t) for t in text)
        if version == 0 and frame.FrameID == "TDOR":
            joined = joined[:4]
        elif version == 0 and frame.FrameID == "TDRC":
            joined = joined[:16]
        out.append(("text", joined))
    return out


def tag_source(kind, path):
    """Tags path (a copy of a bare stream) the way one tool does."""
    if kind == "untagged":
        return
    if kind in ("mutagen23", "mutagen24"):
        tt.tag_with_mutagen(path, int(kind[-1]))
    elif kind in ("eyed3_23", "eyed3_24"):
        tt.tag_with_eyed3(path, "2." + kind[-1])
        tt.tag_with_eyed3(path, "1.1")
    elif kind == "id3v2_tool":
        tt.tag_with_id3v2_tool(path)
    elif kind in ("ffmpeg23", "ffmpeg24"):
        made = path + ".ffmpeg.mp3"
        tt.tag_with_ffmpeg(path, made, int(kind[-1]))
        os.replace(made, path)
    else:
        raise ValueError(kind)


SOURCES = ("untagged", "mutagen23", "mutagen24", "eyed3_23", "eyed3_24", "id3v2_tool", "ffmpeg23", "ffmpeg24")


def year_of_date(content):
    """A TDOR's content cut to the encoding byte and four characters (time stamps are ASCII)."""
    enc = content[0]
    if enc in (1, 2):
        keep = 1 + (2 if enc == 1 and content[1:3] in (b"\xff\xfe", b"\xfe\xff") else 0) + 8
    else:
        keep = 5
    return content[:keep] if len(content) >= keep else content


def one_frame(frame, version):
    """mutagen's reading of one raw frame, in a tag of its own (mutagen keys frames by kind and
    description, so a kept frame can hide a written one of the same key in the full tag)."""
    from mutagen.id3 import ID3
    size = len(frame.content)
    size_bytes = (bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127])
                  if version == 4 else size.to_bytes(4, "big"))
    body = frame.id.encode("latin-1") + size_bytes + frame.flags + frame.content
    n = len(body)
    header = b"ID3" + bytes([version, 0, 0, (n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
    tags = ID3(io.BytesIO(header + body), translate=False, load_v1=False)
    (parsed,) = tags.values()
    return parsed


class WrittenTags(StreamCase):
    stream_names = ("cbr128_joint_info", "vbr_mono_mpeg2")

    def make_source(self, kind, stream="cbr128_joint_info"):
        path = self.copy_stream(stream, f"{kind}.{stream}.mp3")
        tag_source(kind, path)
        return path

    def written_copy(self, source, name):
        path = os.path.join(self.dir, name)
        shutil.copyfile(source, path)
        return path

    # ---- the checks ------------------------------------------------------------------------

    def assert_audio_unchanged(self, before, after, v1_too=True):
        self.assertEqual(audio_region(after), audio_region(before), "MPEG frame data changed")
        first = audio_region(after)[:2]
        self.assertTrue(first[0] == 0xFF and first[1] & 0xE0 == 0xE0, "no frame header behind the tag")
        if v1_too and before[-128:-125] == b"TAG":
            self.assertEqual(after[-128:], before[-128:], "ID3v1 block changed")

    def assert_clean_tag(self, before, after, version):
        """One leading tag with a clean header; zero padding, grown in steps that leave room."""
        tag = read_tag(after)
        self.assertIsNotNone(tag, "no tag at the start")
        self.assertEqual((tag.version, tag.revision, tag.flags), (version + 3, 0, 0))
        self.assertTrue(all(b < 0x80 for b in tag.size_bytes), "tag size is not synchsafe")
        self.assertEqual(tag.padding, bytes(len(tag.padding)), "padding is not zero bytes")
        self.assertNotEqual(after[tag.total:tag.total + 3], b"ID3", "a second tag follows the first")
        old = read_tag(before)
        old_total = old.total if old else 0
        if tag.frames_end <= old_total:
            self.assertEqual(tag.total, old_total, "a tag that fits is written in place")
        else:
            self.assertEqual((tag.total - 10) % 2048, 0)
            self.assertGreaterEqual(len(tag.padding), 1035)
            self.assertLess(len(tag.padding), 1035 + 2048)
        return tag

    def touched_keys(self, before, record, version):
        """mutagen's keys (ID3v2.4 forms) of the old frames the written fields may replace."""
        _, old_frames = mutagen_frames_v24(before)
        touched = set()
        for fid, field in written_frames(record, version):
            fid = V24_NAME.get(fid, fid)
            kind = [f for f in old_frames if f.FrameID == fid]
            if fid in KEYED:
                plain = [f for f in kind if f.desc == ""]
                if plain or kind:
                    touched.add((plain or kind)[-1].HashKey)
            else:
                touched |= {f.HashKey for f in kind}
            if fid == "TDRC":
                touched |= {f.HashKey for f in old_frames if f.FrameID in ("TYER", "TDAT", "TIME")}
            if carrier(fid, version):
                touched.add(carrier(fid, version))  # the frame of its own kind takes the TXXX's place
        return touched

    def assert_kept(self, before, after, record, version, clear):
        """No frame lost, none changed, none added but the written fields' (mutagen's view)."""
        old_tags, old_frames = mutagen_frames_v24(before)
        new_tags, new_frames = mutagen_frames_v24(after)
        touched = self.touched_keys(before, record, version)
        written_ids = {V24_NAME.get(fid, fid) for fid, _ in written_frames(record, version)}
        written_ids |= {carrier(fid, version) for fid, _ in written_frames(record, version)}
        # mutagen's view of an ID3v2.3 tag drops TRDA and TSIZ, which ID3v2.4 output carries.
        raw_ids = {f.id for f in read_tag(before).frames} if read_tag(before) else set()
        for f in new_frames:
            if f.HashKey not in old_tags:
                self.assertTrue(f.FrameID in written_ids or f.HashKey in written_ids or
                                (version == 0 and f.FrameID == "TIPL") or
                                f.HashKey in {carrier(i, version) for i in raw_ids} or
                                (version == 1 and carrier(f.FrameID, 0) in old_tags and comes_back(carrier(f.FrameID, 0))),
                                f"{f.HashKey} was added")
        if clear:
            return
        # The involved people first, then the musicians, as mutagen's own conversion to
        # ID3v2.3 merges them, whatever order the two frames stand in.
        people = [p for fid in ("TIPL", "TMCL") for f in old_frames if f.FrameID == fid and f.HashKey not in touched
                  for p in f.people]
        for f in old_frames:
            if f.HashKey in touched:
                continue
            if version == 0 and f.FrameID in ("TIPL", "TMCL"):
                continue  # ID3v2.3 holds both in one IPLS, compared below
            if carrier(f.FrameID, version) or comes_back(f.HashKey, version):
                key = carrier(f.FrameID, version) or comes_back(f.HashKey, version)
                self.assertIn(key, new_tags, f"{f.HashKey} was lost")
                # mutagen shows a time stamp with a space for the "T" the bytes hold.
                self.assertEqual("/".join(str(t) for t in new_tags[key].text).replace("T", " "),
                                 "/".join(str(t) for t in f.text).replace("T", " "), f.HashKey)
                continue
            self.assertIn(f.HashKey, new_tags, f"{f.HashKey} was lost")
            self.assertEqual(normalised(new_tags[f.HashKey], version), normalised(f, version), f.HashKey)
        if version == 0 and people and not written_ids & {"TIPL", "TMCL"}:
            self.assertEqual(new_tags["TIPL"].people, people)

    def assert_v23_clean(self, out):
        """What ID3v2.3 does not know is not written: UTF-8, zero-separated lists, short names."""
        _, frames = mutagen_frames(out)
        for f in frames:
            self.assertNotEqual(getattr(f, "encoding", 0), 3, f"{f.HashKey} holds UTF-8")
            if f.FrameID.startswith("T") and f.FrameID not in ("IPLS", "TXXX") and hasattr(f, "text"):
                self.assertLessEqual(len(f.text), 1, f"{f.HashKey} holds a list")
        for raw in read_tag(read_bytes(out)).frames:
            self.assertRegex(raw.id, "^[A-Z0-9]{4}$")

    def expected_kept(self, before, record, version, clear):
        # A tag without frames keeps nothing: the written field frames are the whole tag.
        return []

    def assert_field_frame(self, raw, field, value, version, carried_in=None):
        m = one_frame(raw, version + 3)
        fid = raw.id
        if carried_in:
            self.assertEqual((raw.flags, m.encoding), (b"\0\0", 0 if latin1_safe(value) else 1), carried_in)
            self.assertEqual(("TXXX:" + m.desc, m.text), (carried_in, [value]))
            return
        self.assertEqual(raw.flags, b"\0\0", fid)
        if field == "Genre":
            value = WRITTEN_GENRE[value]
        if fid.startswith("W") and fid != "WXXX":
            self.assertEqual(m.url, value, fid)
            return
        self.assertEqual(m.encoding, 0 if latin1_safe(value) else (1 if version == 0 else 3), fid)
        if fid == "WXXX":
            self.assertEqual((m.desc, m.url), ("", value))
        elif fid == "TXXX":
            self.assertEqual((m.desc, m.text), ("", [value]))
        elif fid == "COMM":
            self.assertEqual((m.lang, m.desc, m.text), ("eng", "", [value]))
        elif fid == "USLT":
            self.assertEqual((m.lang, m.desc, m.text), ("eng", "", value))
        elif fid in ("TIPL", "TMCL"):
            # These are lists of (role, name) pairs in ID3v2.4; the record holds one text,
            # written as a single string, which mutagen reads as a role without a name.
            self.assertEqual(m.people, [[value, ""]], fid)
        elif fid in TIMESTAMP_FRAMES:
            # mutagen shows a time stamp with a space for the "T"; the bytes hold it as written.
            self.assertEqual([str(t) for t in m.text], [value.replace("T", " ")], fid)
            self.assertEqual(raw.content, b"\0" + value.encode("latin-1") + b"\0", fid)
        else:
            self.assertEqual(m.text, [value], fid)

    def assert_v23_person_frame(self, raw, values):
        """ID3v2.3's IPLS holding the written InvolvedPeople and MusicianCredits: each field's
        one string a role, with an empty name."""
        m = one_frame(raw, 3)
        self.assertEqual(raw.flags, b"\0\0")
        self.assertEqual(m.encoding, 0 if all(latin1_safe(v) for v in values) else 1)
        self.assertEqual(m.people, [[v, ""] for v in values])

    def check_write(self, source, record, version, clear, name=None):
        out = self.written_copy(source, name or f"out.{version}.{'clear' if clear else 'keep'}.mp3")
        before = read_bytes(out)
        write_v2(out, record, version, clear)
        after = read_bytes(out)
        self.assert_audio_unchanged(before, after)
        tag = self.assert_clean_tag(before, after, version)

        written = written_frames(record, version)
        old_tag = read_tag(before)
        if not old_tag or not old_tag.frames:
            # Nothing to keep: the tag is the field frames, in the order of the enumeration,
            # those no field reads back (the original date, the people, the frames the version
            # carries in a TXXX) in front of the others. ID3v2.3 holds the original date in
            # TORY, as its year, and every person in one IPLS where the first of them stands.
            expected = []
            for fid, field in written:
                if version == 0 and fid in ("TIPL", "TMCL"):
                    people = [e for e in expected if e[0] == "IPLS"]
                    if people:
                        people[0][1].append(field)
                        continue
                    fid = "IPLS"
                elif version == 0 and fid == "TDOR":
                    fid = "TORY"
                expected.append((fid, [field]))
            unread = [e for e in expected if carrier(e[0], version) or e[0] in ("TORY", "IPLS", "TDOR", "TIPL")]
            expected = unread + [e for e in expected if e not in unread]
            self.assertEqual([f.id for f in tag.frames], ["TXXX" if carrier(fid, version) else fid for fid, _ in expected])
            for raw, (fid, fields) in zip(tag.frames, expected):
                with self.subTest(field=fields[0]):
                    if fid == "IPLS":
                        self.assert_v23_person_frame(raw, [record[f] for f in fields])
                    elif fid == "TORY":
                        self.assert_field_frame(raw, fields[0], record[fields[0]][:4], version)
                    else:
                        self.assert_field_frame(raw, fields[0], record[fields[0]], version, carrier(fid, version))
        self.assert_kept(before, after, record, version, clear)
        if version == 0:
            self.assert_v23_clean(out)
        # Every written field reads back as written (Genre in its listed spelling; the two
        # fields no frame fills on reading aside, and the musician credits, which ID3v2.3
        # holds in IPLS beside the involved people).
        back = probe_read(out)["v2"]["tag"]
        # The fields of the frames ID3v2.3 carries in a TXXX read nothing from it.
        unread = {"Genre", "OrigReleaseTime", "InvolvedPeople"} | ({"MusicianCredits"} if version == 0 else set())
        unread |= {field for fid, field in written if carrier(fid, version)}
        for fid, field in written:
            if field not in unread:
                self.assertEqual(back[field], record[field], field)

        # mutagen reads the whole file: right version, every frame there, the picture intact.
        tags, frames = mutagen_frames(out)
        self.assertEqual(tags.version, (2, version + 3, 0))
        self.assertEqual({f.FrameID for f in frames}, {f.id for f in tag.frames})
        if not clear and old_tag and any(f.id == "APIC" for f in old_tag.frames):
            self.assertEqual([f.data for f in frames if f.FrameID == "APIC"], [tt.PICTURE])
        from mutagen.mp3 import MP3
        self.assertGreater(MP3(out).info.length, 1)
        return out

    # ---- WriteID3v2 ------------------------------------------------------------------------

    def test_full_and_partial_records_on_every_source(self):
        for kind in SOURCES:
            source = self.make_source(kind)
            for version in (0, 1):
                for clear in (False, True):
                    for record_name, record in (("full", FULL), ("partial", PARTIAL)):
                        with self.subTest(source=kind, version=version, clear=clear, record=record_name):
                            self.check_write(source, record, version, clear,
                                             f"{kind}.{version}.{clear}.{record_name}.mp3")

    def test_eyed3_and_ffprobe_read_what_was_written(self):
        import json

        import eyed3
        from interop_support import run
        eyed3.log.setLevel("ERROR")
        for version in (0, 1):
            with self.subTest(version=version):
                out = self.check_write(self.make_source("untagged"), FULL, version, clear=True,
                                       name=f"full.{version}.mp3")
                t = eyed3.load(out).tag
                self.assertEqual(t.version, (2, version + 3, 0))
                self.assertEqual((t.title, t.artist, t.album), (FULL["Title"], FULL["Artist"], FULL["Album"]))
                self.assertEqual((t.genre.id, t.genre.name), (17, "Rock"))
                self.assertEqual(tuple(t.track_num), (5, 12))
                self.assertEqual([(c.description, c.text) for c in t.comments], [("", FULL["Comment"])])
                self.assertEqual([x.text for x in t.lyrics], [FULL["Lyrics"]])
                carried = [(CARRIED_V23[fid], FULL[field]) for fid, field in written_frames(FULL, version)
                           if version == 0 and fid in CARRIED_V23]
                self.assertEqual(sorted((u.description, u.text) for u in t.user_text_frames),
                                 sorted([("", FULL["UserText"])] + carried))
                # A URL is written with a terminator behind it, which the ID3v2 standards let a
                # string have (what follows it is to be ignored); mutagen, ffmpeg and the module
                # end the URL there, eyeD3 shows the zero character as part of the URL.
                self.assertEqual([(u.description, u.url) for u in t.user_url_frames], [("", FULL["Link"] + "\0")])
                self.assertEqual((t.artist_url, t.commercial_url),
                                 (FULL["ArtistURL"] + "\0", FULL["CommercialURL"] + "\0"))
                tags = json.loads(run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json",
                                       out]))["format"]["tags"]
                for key, field in (("title", "Title"), ("artist", "Artist"), ("album", "Album"),
                                   ("album_artist", "Band"), ("composer", "Composer"), ("track", "Track"),
                                   ("comment", "Comment"), ("lyrics-eng", "Lyrics"), ("encoder", "EncodingSettings")):
                    self.assertEqual(tags[key], FULL[field], key)
                self.assertEqual(tags["genre"], "Rock")

    def test_empty_record_keeps_every_frame(self):
        for kind in ("mutagen24", "mutagen23", "eyed3_24"):
            source = self.make_source(kind)
            for version in (0, 1):
                with self.subTest(source=kind, version=version):
                    out = self.check_write(source, {}, version, clear=False, name=f"{kind}.{version}.mp3")
                    if read_tag(read_bytes(source)).version == version + 3:
                        self.assertEqual([(f.id, f.content) for f in read_tag(read_bytes(out)).frames],
                                         [(f.id, f.content) for f in read_tag(read_bytes(source)).frames])

    def test_vbr_mpeg2_stream_behind_a_growing_tag(self):
        source = self.make_source("mutagen24", "vbr_mono_mpeg2")
        self.check_write(source, FULL, 1, clear=False)
        self.check_write(source, FULL, 0, clear=False)

    def test_second_save_is_in_place(self):
        source = self.make_source("eyed3_23")
        out = self.check_write(source, FULL, 0, clear=False, name="first.mp3")
        size = os.path.getsize(out)
        again = self.check_write(out, PARTIAL, 1, clear=False, name="second.mp3")
        self.assertEqual(os.path.getsize(again), size)

    def test_saving_what_was_read_keeps_the_tag(self):
        """The window's round: read a file, change the title, save in the file's own version."""
        for kind, version in (("mutagen24", 1), ("mutagen23", 0), ("eyed3_24", 1), ("eyed3_23", 0),
                              ("id3v2_tool", 0), ("ffmpeg24", 1)):
            with self.subTest(source=kind):
                source = self.make_source(kind)
                record = probe_read(source)["v2"]["tag"]
                record["Title"] = "Новое название"
                out = self.check_write(source, record, version, clear=False, name=f"{kind}.resaved.mp3")
                self.assertEqual(probe_read(out)["v2"]["tag"], record)

    def test_what_a_resave_changes_in_a_rich_tag(self):
        """A resave of what was read, nothing edited, gives back the tag as it was: every
        frame with its bytes, lists, full dates and described frames included."""
        source = self.make_source("mutagen24")
        record = probe_read(source)["v2"]["tag"]
        out = self.check_write(source, record, 1, clear=False, name="resaved.mp3")
        self.assertEqual([(f.id, f.content) for f in read_tag(read_bytes(out)).frames],
                         [(f.id, f.content) for f in read_tag(read_bytes(source)).frames])
        tags, _ = mutagen_frames(out)
        self.assertEqual(len(tags.getall("COMM")), 3)
        self.assertEqual(tags["TPE3"].text, ["First Conductor", "Second Conductor"])
        self.assertEqual([str(t) for t in tags["TDOR"].text], ["1999-03-02"])
        # An edited title replaces the title alone.
        record["Title"] = "Edited"
        edited = self.check_write(source, record, 1, clear=False, name="edited.mp3")
        self.assertIn([(f.id, f.content) for f in read_tag(read_bytes(edited)).frames if f.id != "TIT2"],
                      saved_orders([(f.id, f.content) for f in read_tag(read_bytes(source)).frames if f.id != "TIT2"],
                                   lambda f: f[0], lambda f: f[1]))

    def test_changing_version_replaces_the_old_year_frame(self):
        """TYER is ID3v2.3's year, TDRC ID3v2.4's. A save in the other version writes the year
        in its own frame and drops the old frame of the other name, so that every reader sees
        the new year."""
        for kind, version, old_frame in (("mutagen23", 1, "TYER"), ("mutagen24", 0, "TDRC")):
            with self.subTest(source=kind):
                source = self.make_source(kind)
                out = self.check_write(source, PARTIAL, version, clear=False, name=f"{kind}.year.mp3")
                tags, _ = mutagen_frames(out)
                self.assertNotIn(old_frame, tags)
                self.assertEqual(probe_read(out)["v2"]["tag"]["Year"], "2010")

    def test_original_date_is_kept_whole_in_v24_and_as_its_year_in_v23(self):
        import mutagen.id3 as m
        for encoding in (0, 1, 2, 3):
            source = self.copy_stream("cbr128_joint_info", f"tdor{encoding}.mp3")
            t = m.ID3()
            t.add(m.TDOR(encoding=encoding, text=["1999-03-02"]))
            t.save(source, v2_version=4)
            for version in (0, 1):
                with self.subTest(encoding=encoding, version=version):
                    out = self.check_write(source, PARTIAL, version, clear=False, name=f"tdor{encoding}.{version}.mp3")
                    tags, _ = mutagen_frames(out)
                    kept = tags["TORY" if version == 0 else "TDOR"]
                    # ID3v2.3 has neither UTF-8 nor UTF-16 without a byte-order mark: single
                    # bytes hold the year.
                    want = (0 if encoding in (2, 3) else encoding, ["1999"]) if version == 0 else (encoding, ["1999-03-02"])
                    self.assertEqual((kept.encoding, [str(t) for t in kept.text]), want)

    def test_written_original_date_replaces_the_kept_one(self):
        """A written field's frame is composed as the kept frames are held, under their ID3v2.3
        names, so a written OrigReleaseTime takes the place of an old TDOR (held as TORY) and
        ID3v2.4 output has the one TDOR the standard allows; InvolvedPeople likewise. The reader
        never fills OrigReleaseTime or InvolvedPeople, so only a caller that sets them meets
        this."""
        source = self.make_source("mutagen24")
        out = self.check_write(source, {"OrigReleaseTime": "2001", "InvolvedPeople": "Mixer"}, 1, clear=False)
        frames = read_tag(read_bytes(out)).frames
        self.assertEqual([f.content for f in frames if f.id == "TDOR"], [b"\x002001\0"])
        self.assertEqual(len([f for f in frames if f.id == "TIPL"]), 1)
        tags, _ = mutagen_frames(out)
        self.assertEqual([str(t) for t in tags["TDOR"].text], ["2001"])

    def test_v23_output_carries_what_v23_does_not_define(self):
        """ID3v2.3 output holds only ID3v2.3 identifiers: the kinds ID3v2.3 has a frame for take
        it, written fields and kept frames alike (TDOR is TORY, TIPL and TMCL are one IPLS), and
        the ID3v2.4 text frames it lacks go into a TXXX named after them (mutagen's own
        conversion drops them), which mutagen reads with their text; the sort orders TSOA, TSOP
        and TSOT, which iTunes and Picard write in ID3v2.3 too, stay. UTF-8 text kept from an
        ID3v2.4 tag is re-encoded, since ID3v2.3 does not define it."""
        source = self.make_source("mutagen24")
        out = self.check_write(source, FULL, 0, clear=False, name="v23.full.mp3")
        ids = [f.id for f in read_tag(read_bytes(out)).frames]
        for v24_only in CARRIED_V23:
            self.assertNotIn(v24_only, ids)
        tags, _ = mutagen_frames(out)
        for fid in CARRIED_V23:
            self.assertIn(carrier(fid, 0), tags, fid)
        for sort_order in ("TSOA", "TSOP", "TSOT"):
            self.assertIn(sort_order, ids)
        for v23_form, v24_form in (("TORY", "TDOR"), ("IPLS", "TIPL"), ("IPLS", "TMCL")):
            self.assertIn(v23_form, ids)
            self.assertNotIn(v24_form, ids)
        self.assertEqual(ids.count("IPLS"), 1)
        out = self.check_write(source, PARTIAL, 0, clear=False, name="v23.partial.mp3")
        _, frames = mutagen_frames(out)
        self.assertNotIn(3, {getattr(f, "encoding", 0) for f in frames})

    # ---- RemoveID3v2 -----------------------------------------------------------------------

    def test_remove_v2_from_every_source(self):
        from mutagen.id3 import ID3, ID3NoHeaderError
        for kind in SOURCES:
            with self.subTest(source=kind):
                path = self.make_source(kind)
                before = read_bytes(path)
                remove_v2(path)
                after = read_bytes(path)
                self.assertEqual(after[:len(audio_region(before))], audio_region(before))
                self.assert_audio_unchanged(before, after)
                self.assertEqual(len(after), len(before) - (read_tag(before).total if read_tag(before) else 0))
                with self.assertRaises(ID3NoHeaderError):
                    ID3(path, load_v1=False)
                remove_v2(path)
                self.assertEqual(read_bytes(path), after)

    # ---- WriteID3v1 / RemoveID3v1 ----------------------------------------------------------

    V1 = {"Title": "A title of more than thirty characters", "Artist": "Artíst", "Album": "Albüm",
          "Year": "2004", "Genre": "rock", "Comment": "line one\r\nline two", "Track": "7"}

    def eyed3_v1(self, path):
        import eyed3
        import eyed3.id3
        eyed3.log.setLevel("ERROR")
        t = eyed3.id3.Tag()
        self.assertTrue(t.parse(path, version=eyed3.id3.ID3_V1))
        return t

    def test_write_v1_read_by_eyed3_and_mutagen(self):
        from mutagen.id3 import ParseID3v1
        for kind in ("untagged", "eyed3_24", "mutagen24"):
            with self.subTest(source=kind):
                path = self.make_source(kind)
                before = read_bytes(path)
                write_v1(path, self.V1)
                after = read_bytes(path)
                self.assert_audio_unchanged(before, after, v1_too=False)
                had_block = before[-128:-125] == b"TAG"
                self.assertEqual(len(after), len(before) + (0 if had_block else 128))
                self.assertEqual(after[:len(before) - (128 if had_block else 0)],
                                 before[:len(before) - (128 if had_block else 0)])
                block = after[-128:]
                self.assertEqual((block[125], block[126]), (0, 7))   # ID3v1.1 with its track
                t = self.eyed3_v1(path)
                self.assertEqual(t.title, "A title of more than thirty ch")
                self.assertEqual((t.artist, t.album, str(t.release_date)), ("Artíst", "Albüm", "2004"))
                self.assertEqual(t.track_num[0], 7)
                self.assertEqual(t.genre.id, 17)
                # The comment is one line in ID3v1: CR LF becomes a space.
                self.assertEqual(t.comments[0].text, "line one line two")
                v1 = ParseID3v1(block)
                self.assertEqual((v1["TIT2"].text, v1["TRCK"].text), (["A title of more than thirty ch"], ["7"]))
                self.assertEqual(probe_read(path)["v1"]["tag"],
                                 dict(self.V1, Title="A title of more than thirty ch", Genre="Rock",
                                      Comment="line one line two"))

    def test_write_v1_without_track_and_outside_the_code_page(self):
        path = self.make_source("untagged")
        write_v1(path, {"Title": "Καλημέρα", "Artist": "Café €", "Genre": "My own genre", "Track": "300"})
        block = read_bytes(path)[-128:]
        t = self.eyed3_v1(path)
        # ID3v1 is single-byte text: a character outside Windows-1252 is stored as "?".
        self.assertEqual(t.title, "????????")
        # The module writes Windows-1252, where € is 0x80; eyeD3 reads ID3v1 as ISO-8859-1, in
        # which 0x80 is a control character. Windows-1252 is what ID3v1 text means in practice.
        self.assertEqual(block[33:39], b"Caf\xe9 \x80")
        self.assertEqual(probe_read(path)["v1"]["tag"]["Artist"], "Café €")
        # A track outside 1..255 is not stored, so the block is ID3v1.0; an unlisted genre is 255.
        self.assertEqual((block[125], block[126], block[127]), (0, 0, 255))
        self.assertIsNone(t.genre)

    def test_remove_v1(self):
        for kind in ("eyed3_24", "id3v2_tool", "ffmpeg23"):
            with self.subTest(source=kind):
                path = self.make_source(kind)
                before = read_bytes(path)
                self.assertEqual(before[-128:-125], b"TAG")
                remove_v1(path)
                after = read_bytes(path)
                self.assertEqual(after, before[:-128])
                self.assertEqual(audio_region(after), audio_region(before))
                import eyed3.id3
                self.assertFalse(eyed3.id3.Tag().parse(path, version=eyed3.id3.ID3_V1))


if __name__ == "__main__":
    unittest.main()

"""Tags as other tools write them: the same contents, made by mutagen, eyeD3, id3v2 and ffmpeg,
used both by the reading tests and as the old tags of the writing tests."""

import random

from interop_support import run

# A picture and other binary payloads, seeded so that every run has the same bytes.
_rng = random.Random(1357)
PICTURE = b"\x89PNG\r\n\x1a\n" + bytes(_rng.randrange(256) for _ in range(12000))
PRIV_DATA = bytes(_rng.randrange(256) for _ in range(40))
GEOB_DATA = bytes(_rng.randrange(256) for _ in range(300))
UFID_DATA = b"5a2f3c1e-8d4b-4f7a-9c3e-2b1d0e6f7a8b"

GREEK = "Καλημέρα κόσμε"
CYRILLIC = "Пётр Ильич Чайковский"
JAPANESE = "交響曲第六番「悲愴」"
NON_BMP = "Оркестр 𝄞"   # U+1D11E needs a surrogate pair in UTF-16


def tag_with_mutagen(path, v2_version, with_v1=False):
    """A rich tag: every text encoding ID3v2.4 has, several comments, user texts and links,
    lyrics with line feeds, and frames the module does not model. For ID3v2.3 mutagen's own
    conversion runs first, as a mutagen user saving 2.3 would do. with_v1 adds mutagen's ID3v1
    tag, made from the same frames."""
    import mutagen.id3 as m
    t = m.ID3()
    t.add(m.TIT2(encoding=3, text=[GREEK]))
    t.add(m.TPE1(encoding=1, text=[CYRILLIC]))
    t.add(m.TALB(encoding=3, text=[JAPANESE]))
    t.add(m.TPE2(encoding=2, text=[NON_BMP]))
    t.add(m.TPE3(encoding=3, text=["First Conductor", "Second Conductor"]))
    t.add(m.TCOM(encoding=0, text=["Müller-Thurgau"]))
    t.add(m.TDRC(encoding=0, text=["2004-05-06"]))
    t.add(m.TDRL(encoding=0, text=["2005-01-01"]))
    t.add(m.TDTG(encoding=0, text=["2021-02-03T04:05:06"]))
    t.add(m.TDEN(encoding=0, text=["2020-01-02"]))
    t.add(m.TDOR(encoding=0, text=["1999-03-02"]))
    t.add(m.TIPL(encoding=3, people=[["producer", "Jane Doe"]]))
    t.add(m.TMCL(encoding=3, people=[["guitar", "John Roe"]]))
    t.add(m.TCON(encoding=0, text=["Jazz", "Rock"]))
    t.add(m.TRCK(encoding=0, text=["5/12"]))
    t.add(m.TSOP(encoding=3, text=["Tchaikovsky, Pyotr"]))
    t.add(m.TMOO(encoding=3, text=["Спокойный"]))
    t.add(m.TCOP(encoding=3, text=["℗ 2004 Label"]))
    t.add(m.TSSE(encoding=0, text=["LAME 3.100 -V2"]))
    t.add(m.TBPM(encoding=0, text=["120"]))
    t.add(m.TKEY(encoding=0, text=["C#m"]))
    t.add(m.TLAN(encoding=0, text=["rus"]))
    t.add(m.COMM(encoding=0, lang="eng", desc="", text=["first comment"]))
    t.add(m.COMM(encoding=1, lang="deu", desc="zwei", text=["zweiter Kommentar"]))
    t.add(m.COMM(encoding=3, lang="jpn", desc="三", text=["三番目のコメント 😀"]))
    t.add(m.TXXX(encoding=3, desc="REPLAYGAIN_TRACK_GAIN", text=["-6.20 dB"]))
    # A description with a line feed and a non-BMP character in UTF-16: the value behind it
    # must be found by the description's terminator, not by its decoded length.
    t.add(m.TXXX(encoding=1, desc="MusicBrainz\nAlbum Id 𝄞", text=["8a1b2c3d-0000-4000-8000-000000000001"]))
    t.add(m.WXXX(encoding=0, desc="homepage", url="https://example.org/band"))
    t.add(m.WXXX(encoding=1, desc="Ελληνικά", url="https://example.org/el"))
    t.add(m.WOAR(url="https://example.org/artist"))
    t.add(m.WCOM(url="https://example.org/buy"))
    t.add(m.USLT(encoding=1, lang="eng", desc="", text="First line\nSecond line\nΤρίτη γραμμή"))
    t.add(m.USLT(encoding=3, lang="deu", desc="alt", text="Erste Zeile\nZweite Zeile"))
    t.add(m.APIC(encoding=3, mime="image/png", type=3, desc="cover", data=PICTURE))
    t.add(m.UFID(owner="http://musicbrainz.org", data=UFID_DATA))
    t.add(m.PRIV(owner="WM/MediaClassPrimaryID", data=PRIV_DATA))
    t.add(m.POPM(email="listener@example.org", rating=196, count=12))
    t.add(m.GEOB(encoding=0, mime="application/octet-stream", filename="notes.bin", desc="notes",
                 data=GEOB_DATA))
    if v2_version == 3:
        t.update_to_v23()
    t.save(path, v2_version=v2_version, v1=2 if with_v1 else 0)


def tag_with_eyed3(path, version):
    """version: '2.3', '2.4', '1.0' or '1.1'."""
    import eyed3
    import eyed3.id3
    eyed3.log.setLevel("ERROR")
    versions = {"2.3": eyed3.id3.ID3_V2_3, "2.4": eyed3.id3.ID3_V2_4,
                "1.0": eyed3.id3.ID3_V1_0, "1.1": eyed3.id3.ID3_V1_1}
    t = eyed3.id3.Tag()
    if version.startswith("2"):
        t.artist = CYRILLIC
        t.album = JAPANESE
        t.title = "Καλημέρα 𝄞"
        t.track_num = (5, 12)
        t.genre = "Rock"
        t.recording_date = eyed3.core.Date(2004, 5, 6)
        t.comments.set("plain comment", "")
        t.comments.set("Kommentar mit Beschreibung", "Beschreibung", b"deu")
        t.lyrics.set("line one\nline two", "")
        t.user_text_frames.set("user value", "mydesc")
        t.user_url_frames.set("http://example.org/u", "site")
        t.artist_url = "http://example.org/artist"
        t.images.set(3, PICTURE, "image/png", "cover")
        t.bpm = 120
        t.publisher = "Publisher Ü"
    else:
        t.artist = "Artíst"
        t.album = "Album"
        t.title = "Title"
        t.genre = "Rock"
        t.recording_date = eyed3.core.Date(2004)
        # ID3v1.0 has 30 bytes for the comment, ID3v1.1 28 and a track byte.
        t.comments.set("This comment is thirty chars!!" if version == "1.0" else "a v1.1 comment")
        t.track_num = (7, None)
    t.save(path, version=versions[version])


def tag_with_id3v2_tool(path):
    """id3v2 (id3lib) writes ID3v2.3 in ISO-8859-1 and an ID3v1.1 tag beside it."""
    run(["id3v2", "-a", "Artíst", "-A", "Albüm", "-t", "Song Title", "-c", "desc:A comment:eng", "-g", "17",
         "-y", "2004", "-T", "5/12", "--TXXX", "mydesc:user value", "--USLT", "lyrics line",
         "--TPE2", "Band", "--WOAR", "http://example.org/a", path])


def tag_with_ffmpeg(source, dest, v2_version):
    """ffmpeg rewrites the file (its own Info frame, then the copied audio)."""
    run(["ffmpeg", "-v", "error", "-y", "-i", source, "-c", "copy", "-map_metadata", "-1",
         "-metadata", f"title={GREEK}", "-metadata", "artist=Пётр", "-metadata", "album=Album ü",
         "-metadata", "date=2004", "-metadata", "genre=Rock", "-metadata", "comment=ffmpeg comment",
         "-metadata", "track=5/12", "-metadata", "album_artist=Band", "-metadata", "composer=Composer",
         "-metadata", "publisher=Pub", "-metadata", "copyright=(c) X", "-metadata", "custom_key=custom value",
         "-id3v2_version", str(v2_version), "-write_id3v1", "1", dest])

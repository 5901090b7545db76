"""Tags in the styles that people's music libraries hold, made at run time on a short lame
stream: MusicBrainz Picard (ID3v2.4 and 2.3), iTunes (ID3v2.3, 2.2, and 2.3 with a stray
extended-header flag), Windows Media Player, foobar2000 and Mp3tag, a 2.3 date split over
TYER, TDAT and TIME, a 2.4 tag with frame flags, an unsynchronised 2.3 tag, and the tags
eyeD3 and id3v2 (id3lib) write.

mutagen writes the ID3v2.3 and 2.4 styles frame by frame as those programs lay them out;
mutagen writes neither ID3v2.2, nor frame flags, nor unsynchronisation, so those tags are
built byte by byte here.

    /usr/bin/python3 real_styles.py make DIR    makes DIR/<style>.mp3 for every style and
                                                prints the style names, one a line
"""

import os
import random
import shutil
import struct
import sys
import tempfile
import zlib

import interop_support as support
import tool_tags



def _png(width, height, seed):
    """A real PNG (the window shows covers), of seeded noise so that it does not compress away."""
    rng = random.Random(seed)
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(width * 3)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# A front cover in PNG and a back cover in JPEG (made by ffmpeg in make_all).
FRONT = _png(32, 32, 2468)
BACK = b""

ITUNNORM = " 00000A2B 00000B1C 00004D2E 00005A3F 00024CB8 00024CB8 00007FFF 00007FFF 00013A44 00013A44"
ITUNSMPB = (" 00000000 00000210 000003C0 0000000000015A00 00000000 00000000 00000000 00000000"
            " 00000000 00000000 00000000 00000000")

# The frames each style's writer marks "discard this frame when the tag is altered": a save
# that changes the tag leaves them out (mutagen keys).
DROPPED_ON_ALTER = {"flags24": ("POPM:stale@example.org",)}

# Frames that mutagen misreads in a style, to be compared by their raw bytes alone: mutagen
# takes a v2.4 group identity byte for the start of the frame's data.
MISREAD_BY_MUTAGEN = {"flags24": ("PRIV",)}


# ---- MusicBrainz Picard --------------------------------------------------------------------

def _picard_frames(enc):
    import mutagen.id3 as m
    frames = [
        m.TIT2(encoding=enc, text=["Song of the Picard Style"]),
        m.TPE1(encoding=enc, text=["First Artist", "Second Artist"]),
        m.TALB(encoding=enc, text=["Album Ünïcode"]),
        m.TPE2(encoding=enc, text=["Album Artist"]),
        m.TRCK(encoding=enc, text=["3/12"]),
        m.TPOS(encoding=enc, text=["1/2"]),
        m.TDRC(encoding=enc, text=["2003-04-11"]),
        m.TDOR(encoding=enc, text=["1999-03-02"]),
        m.TCON(encoding=enc, text=["Rock"]),
        m.TMED(encoding=enc, text=["CD"]),
        m.TPUB(encoding=enc, text=["Label Records"]),
        m.TSRC(encoding=enc, text=["USRC17607839"]),
        m.TLAN(encoding=enc, text=["eng"]),
        m.TSOP(encoding=enc, text=["Artist, First"]),
        m.TSO2(encoding=enc, text=["Artist, Album"]),
        m.TIPL(encoding=enc, people=[["producer", "Pat Producer"], ["engineer", "Eve Engineer"]]),
        m.TMCL(encoding=enc, people=[["guitar", "Gus Guitar"], ["drums", "Dee Drums"]]),
        m.UFID(owner="http://musicbrainz.org", data=b"7e3f2b1a-4c5d-4e6f-8a9b-0c1d2e3f4a5b"),
        m.APIC(encoding=enc, mime="image/png", type=3, desc="", data=FRONT),
        m.APIC(encoding=enc, mime="image/jpeg", type=4, desc="back", data=BACK),
    ]
    user = {
        "MusicBrainz Album Id": ["0a1b2c3d-1111-4000-8000-000000000001"],
        "MusicBrainz Artist Id": ["0a1b2c3d-2222-4000-8000-000000000002",
                                  "0a1b2c3d-3333-4000-8000-000000000003"],
        "MusicBrainz Album Artist Id": ["0a1b2c3d-4444-4000-8000-000000000004"],
        "MusicBrainz Release Group Id": ["0a1b2c3d-5555-4000-8000-000000000005"],
        "MusicBrainz Album Type": ["album"],
        "MusicBrainz Album Status": ["official"],
        "MusicBrainz Album Release Country": ["GB"],
        "ASIN": ["B000002UAL"],
        "BARCODE": ["5099749534728"],
        "CATALOGNUMBER": ["CAT-0042"],
        "SCRIPT": ["Latn"],
        "replaygain_track_gain": ["-6.20 dB"],
        "replaygain_track_peak": ["0.988312"],
        "replaygain_album_gain": ["-5.80 dB"],
        "replaygain_album_peak": ["1.000000"],
    }
    frames += [m.TXXX(encoding=enc, desc=d, text=v) for d, v in user.items()]
    return frames


def picard24(path):
    """Picard's default: ID3v2.4 in UTF-8, lists as separate strings."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in _picard_frames(3):
        t.add(f)
    t.save(path, v2_version=4)


def picard23(path):
    """Picard set to ID3v2.3: UTF-16, lists joined with "/", dates split by mutagen's
    conversion, TIPL and TMCL merged into IPLS."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in _picard_frames(1):
        t.add(f)
    t.update_to_v23()
    t.save(path, v2_version=3, v23_sep="/")


# ---- iTunes --------------------------------------------------------------------------------

def itunes23(path):
    """iTunes' ID3v2.3: UTF-16 text, its loudness and gapless data in COMM frames beside the
    user's own comment (empty description), TCMP for compilations, sort frames."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in (
        m.TIT2(encoding=1, text=["iTunes Song"]),
        m.TPE1(encoding=1, text=["iTunes Artist"]),
        m.TALB(encoding=1, text=["iTunes Album"]),
        m.TPE2(encoding=1, text=["Various Artists"]),
        m.TCON(encoding=1, text=["Pop"]),
        m.TYER(encoding=1, text=["2007"]),
        m.TRCK(encoding=1, text=["4/10"]),
        m.TPOS(encoding=1, text=["1/1"]),
        m.TCMP(encoding=1, text=["1"]),
        m.TENC(encoding=1, text=["iTunes 12.9.5.5"]),
        m.TSOA(encoding=1, text=["Album, iTunes"]),
        m.TSOP(encoding=1, text=["Artist, iTunes"]),
        m.COMM(encoding=1, lang="eng", desc="", text=["The user's own comment"]),
        m.COMM(encoding=0, lang="eng", desc="iTunNORM", text=[ITUNNORM]),
        m.COMM(encoding=0, lang="eng", desc="iTunSMPB", text=[ITUNSMPB]),
        m.COMM(encoding=0, lang="eng", desc="iTunPGAP", text=["0"]),
        m.APIC(encoding=0, mime="image/png", type=3, desc="", data=FRONT),
    ):
        t.add(f)
    t.save(path, v2_version=3)


def itunes_exthdr23(path):
    """Some iTunes versions set the extended-header flag of an ID3v2.3 tag without writing an
    extended header: the first frame stands where its size would be. Readers that look for a
    frame there read the frames."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in (
        m.TIT2(encoding=1, text=["Flagged Header Song"]),
        m.TPE1(encoding=1, text=["Flagged Header Artist"]),
        m.TALB(encoding=1, text=["Flagged Header Album"]),
        m.TCON(encoding=1, text=["Soundtrack"]),
        m.TYER(encoding=1, text=["2006"]),
        m.TRCK(encoding=1, text=["9/14"]),
        m.TENC(encoding=1, text=["iTunes v7.0.2.16"]),
        m.COMM(encoding=1, lang="eng", desc="", text=["Comment behind a missing header"]),
        m.COMM(encoding=0, lang="eng", desc="iTunNORM", text=[ITUNNORM]),
    ):
        t.add(f)
    t.save(path, v2_version=3, padding=lambda info: 512)
    with open(path, "r+b") as f:
        f.seek(5)
        flags = f.read(1)[0]
        f.seek(5)
        f.write(bytes([flags | 0x40]))


def _v22_frame(fid, content):
    return fid.encode("ascii") + struct.pack(">I", len(content))[1:] + content


def _v22_text(fid, text):
    return _v22_frame(fid, b"\x01" + "\ufeff".encode("utf-16-le") + text.encode("utf-16-le") + b"\0\0")


def _v22_comment(desc, text, enc=0):
    if enc == 0:
        return _v22_frame("COM", b"\x00eng" + desc.encode("latin-1") + b"\0" + text.encode("latin-1"))
    bom = "\ufeff".encode("utf-16-le")
    return _v22_frame("COM", b"\x01eng" + bom + desc.encode("utf-16-le") + b"\0\0" + bom + text.encode("utf-16-le"))


def _tag_bytes(major, frames, padding=256, flags=0):
    body = b"".join(frames) + b"\0" * padding
    n = len(body)
    size = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    return b"ID3" + bytes([major, 0, flags]) + size + body


def _prepend(path, tag):
    with open(path, "rb") as f:
        audio = f.read()
    with open(path, "wb") as f:
        f.write(tag + audio)


def itunes22(path):
    """iTunes' ID3v2.2 (as older iTunes versions wrote it): three-character ids, UTF-16 text,
    iTunes' own TCP/TST/TSA/TSP/TS2/TSC frames, COM and PIC."""
    frames = [
        _v22_text("TT2", "Old iTunes Song"),
        _v22_text("TP1", "Old iTunes Artist"),
        _v22_text("TAL", "Old iTunes Album"),
        _v22_text("TP2", "Album Artist"),
        _v22_text("TCO", "(13)"),
        _v22_text("TYE", "2005"),
        _v22_text("TRK", "7/11"),
        _v22_text("TPA", "2/2"),
        _v22_text("TEN", "iTunes v7.6.2"),
        _v22_text("TCP", "1"),
        _v22_text("TST", "Song, Old iTunes"),
        _v22_text("TSA", "Album, Old iTunes"),
        _v22_text("TSP", "Artist, Old iTunes"),
        _v22_text("TS2", "Artist, Album"),
        _v22_text("TSC", "Composer, Sort"),
        _v22_comment("", "Comment typed in iTunes", enc=1),
        _v22_comment("iTunNORM", ITUNNORM),
        _v22_comment("iTunSMPB", ITUNSMPB),
        _v22_comment("iTunPGAP", "0"),
        _v22_frame("PIC", b"\x00PNG\x03\x00" + FRONT),
    ]
    _prepend(path, _tag_bytes(2, frames))


# ---- Windows Media Player ------------------------------------------------------------------

def wmp23(path):
    """Windows Media Player: ID3v2.3 in UTF-16, its library identities in PRIV frames (the
    provider as UTF-16 text), TXXX for the rest, a JPEG cover."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in (
        m.TIT2(encoding=1, text=["Media Player Song"]),
        m.TPE1(encoding=1, text=["Media Player Artist"]),
        m.TALB(encoding=1, text=["Media Player Album"]),
        m.TPE2(encoding=1, text=["Media Player Album Artist"]),
        m.TCOM(encoding=1, text=["Composer Name"]),
        m.TCON(encoding=1, text=["Classical"]),
        m.TYER(encoding=1, text=["2008"]),
        m.TRCK(encoding=1, text=["5"]),
        m.TPOS(encoding=1, text=["1"]),
        m.TPUB(encoding=1, text=["Media Label"]),
        m.PRIV(owner="WM/MediaClassPrimaryID", data=bytes(range(16))),
        m.PRIV(owner="WM/MediaClassSecondaryID", data=bytes(16)),
        m.PRIV(owner="WM/Provider", data="AMG\0".encode("utf-16-le")),
        m.PRIV(owner="WM/UniqueFileIdentifier", data="AMGa_id=R   123456;AMGp_id=P   654321\0".encode("utf-16-le")),
        m.TXXX(encoding=1, desc="WM/Mood", text=["Relaxed"]),
        m.APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=BACK),
    ):
        t.add(f)
    t.save(path, v2_version=3)


# ---- foobar2000 and Mp3tag -------------------------------------------------------------------

def _multilingual_frames(enc):
    import mutagen.id3 as m
    return [
        m.TIT2(encoding=enc, text=["Zweisprachig"]),
        m.TPE1(encoding=enc, text=["Die Band"]),
        m.TALB(encoding=enc, text=["Das Album"]),
        m.TCON(encoding=enc, text=["Electronic"]),
        m.TRCK(encoding=enc, text=["2"]),
        m.COMM(encoding=enc, lang="deu", desc="", text=["Ein Kommentar auf Deutsch"]),
        m.COMM(encoding=enc, lang="eng", desc="", text=["A comment in English"]),
        m.USLT(encoding=enc, lang="deu", desc="", text="Erste Zeile\nZweite Zeile"),
        m.USLT(encoding=enc, lang="eng", desc="", text="First line\nSecond line"),
        m.WXXX(encoding=enc, desc="Band homepage", url="https://band.example.org/"),
        m.TXXX(encoding=enc, desc="DISCOGS_RELEASE_ID", text=["1234567"]),
        m.TXXX(encoding=enc, desc="MOOD", text=["calm"]),
    ]


def foobar24(path):
    """foobar2000: ID3v2.4 in UTF-8."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in _multilingual_frames(3):
        t.add(f)
    t.add(m.TDRC(encoding=3, text=["2011-09-30"]))
    t.save(path, v2_version=4)


def mp3tag23(path):
    """Mp3tag's default: ID3v2.3 in UTF-16."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in _multilingual_frames(1):
        t.add(f)
    t.add(m.TYER(encoding=1, text=["2011"]))
    t.save(path, v2_version=3)


# ---- Dates, frame flags ----------------------------------------------------------------------

def dates23(path):
    """A full recording time in ID3v2.3: TYER, TDAT (DDMM) and TIME (HHMM), and TORY."""
    import mutagen.id3 as m
    t = m.ID3()
    for f in (
        m.TIT2(encoding=0, text=["Dated Song"]),
        m.TPE1(encoding=0, text=["Dated Artist"]),
        m.TYER(encoding=0, text=["2003"]),
        m.TDAT(encoding=0, text=["1104"]),
        m.TIME(encoding=0, text=["1234"]),
        m.TORY(encoding=0, text=["1998"]),
    ):
        t.add(f)
    t.save(path, v2_version=3)


def _v24_frame(fid, content, status=0, fmt=0, group=None):
    if group is not None:
        content = bytes([group]) + content
    if fmt & 0x01:  # data length indicator: the size of the frame data after decoding
        n = len(content)
        content = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F]) + content
    n = len(content)
    size = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    return fid.encode("ascii") + size + bytes([status, fmt]) + content


def _latin1(text):
    return b"\x00" + text.encode("latin-1")


def flags24(path):
    """ID3v2.4 frames with status and format flags: read-only, discard when the file is
    altered, discard when the tag is altered (a play count, which an altered tag no longer
    vouches for), a grouping identity, a data length indicator."""
    frames = [
        _v24_frame("TIT2", _latin1("Flagged Song")),
        _v24_frame("TPE1", _latin1("Flagged Artist")),
        _v24_frame("TALB", _latin1("Flagged Album")),
        _v24_frame("TDRC", _latin1("2009-06-15T20:30")),
        _v24_frame("TXXX", b"\x00Read only\x00locked value", status=0x10),
        _v24_frame("TCOP", _latin1("2009 Flag Label"), status=0x20),
        _v24_frame("POPM", b"stale@example.org\x00\xc4\x00\x00\x00\x07", status=0x40),
        _v24_frame("PRIV", b"grouped.example\x00\x01\x02\x03", fmt=0x40, group=0x81),
        _v24_frame("TPUB", _latin1("Length Indicated"), fmt=0x01),
    ]
    _prepend(path, _tag_bytes(4, frames))


def _unsynchronise(data):
    """ID3v2 unsynchronisation: a zero after every 0xFF that is followed by 0xE0 or more, or
    by zero, or that ends the data."""
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def unsync23(path):
    """An ID3v2.3 tag unsynchronised as a whole (its header flag 0x80), as older Windows
    taggers wrote it: a JPEG cover is full of false MPEG sync patterns."""
    def frame(fid, content):
        return fid.encode("ascii") + struct.pack(">I", len(content)) + b"\0\0" + content

    frames = b"".join([
        frame("TIT2", _latin1("Unsynchronised Song")),
        frame("TPE1", _latin1("Unsynchronised Artist")),
        frame("TALB", _latin1("Unsynchronised Album")),
        frame("COMM", b"\x00eng\x00A comment \xff\xfe in the middle"),
        frame("APIC", b"\x00image/jpeg\x00\x03\x00" + BACK),
    ])
    body = _unsynchronise(frames) + b"\0" * 128
    n = len(body)
    size = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    _prepend(path, b"ID3\x03\x00\x80" + size + body)


# ---- eyeD3 and id3v2 -----------------------------------------------------------------------

def eyed3_24(path):
    tool_tags.tag_with_eyed3(path, "2.4")
    tool_tags.tag_with_eyed3(path, "1.1")


def eyed3_23(path):
    tool_tags.tag_with_eyed3(path, "2.3")
    tool_tags.tag_with_eyed3(path, "1.1")


def id3v2_tool(path):
    tool_tags.tag_with_id3v2_tool(path)


STYLES = {
    "picard24": picard24,
    "picard23": picard23,
    "itunes23": itunes23,
    "itunes22": itunes22,
    "itunes_exthdr23": itunes_exthdr23,
    "wmp23": wmp23,
    "foobar24": foobar24,
    "mp3tag23": mp3tag23,
    "dates23": dates23,
    "flags24": flags24,
    "unsync23": unsync23,
    "eyed3_24": eyed3_24,
    "eyed3_23": eyed3_23,
    "id3v2_tool": id3v2_tool,
}


def make_all(folder):
    """Makes folder/<style>.mp3 for every style from one short lame stream; returns
    {style: path}."""
    global BACK
    missing = [t for t in ("lame", "ffmpeg", "id3v2") if shutil.which(t) is None]
    if missing:
        raise RuntimeError("missing for the real-style tags: " + ", ".join(missing))
    stream = support.STREAM_BY_NAME["cbr128_joint_info"]
    with tempfile.TemporaryDirectory(prefix="real_styles.") as scratch:
        source = support.encode(stream, scratch, 0.5)
        jpeg = os.path.join(scratch, "back.jpg")
        support.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=40x40:rate=1",
                     "-frames:v", "1", jpeg])
        BACK = support.read_bytes(jpeg)
        made = {}
        for name, tag in STYLES.items():
            path = os.path.join(folder, f"{name}.mp3")
            shutil.copyfile(source, path)
            tag(path)
            made[name] = path
    return made


def main(argv):
    if len(argv) != 3 or argv[1] != "make":
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[2], exist_ok=True)
    for name in make_all(argv[2]):
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

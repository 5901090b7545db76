"""Shared pieces of the interop tests: the tools, short MP3 streams made at run time, the
tagprobe door into mdlID3, and an independent reader of the raw ID3v2 layout.

The tests run under the system's own Python 3 (Debian's mutagen and eyed3 import only
there); CMake names that interpreter and puts tagprobe's path in TAGPROBE.
"""

import array
import json
import math
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest
from dataclasses import dataclass, field

TOOLS = ("lame", "ffmpeg", "ffprobe", "id3v2")


def require_tools():
    """Fails loudly when a tool is missing: a skipped interop test proves nothing."""
    missing = [t for t in TOOLS if shutil.which(t) is None]
    try:
        import eyed3  # noqa: F401
        import mutagen  # noqa: F401
    except ImportError as e:
        missing.append(f"python module ({e.name})")
    if "TAGPROBE" not in os.environ or not os.access(os.environ["TAGPROBE"], os.X_OK):
        missing.append("tagprobe (TAGPROBE, set by ctest)")
    if missing:
        raise RuntimeError("missing for the interop tests: " + ", ".join(missing) +
                           " (scripts/setup.sh --all installs the tools)")


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, **kw)
    if done.returncode != 0:
        raise AssertionError(f"{args[0]} failed ({done.returncode}): {done.stderr!r}")
    return done.stdout


# ---- Streams -------------------------------------------------------------------------------

def make_wav(path, rate, channels, seconds, seed):
    """A seeded tone sweep with noise, so that a VBR encoder has something to vary over."""
    rng = random.Random(seed)
    n = int(rate * seconds)
    samples = array.array("h")
    two_pi = 2 * math.pi
    for i in range(n):
        t = i / rate
        v = (0.35 * math.sin(two_pi * 330 * t) + 0.25 * math.sin(two_pi * (150 + 900 * t / seconds) * t)
             + 0.15 * (rng.random() - 0.5) * (1 + math.sin(two_pi * 0.7 * t)))
        s = int(v * 30000)
        for _ in range(channels):
            samples.append(s)
    import wave
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())


@dataclass(frozen=True)
class Stream:
    """One lame stream and what its encoder was asked for."""
    name: str
    rate: int          # sample rate of the WAV and of the stream
    channels: int
    lame_args: tuple
    mpeg_version: str  # the module's version text
    mode: str          # the module's channel mode text
    vbr: bool          # lame -V: a Xing header with average bit rate
    info_header: bool  # lame wrote an Info (CBR) or Xing (VBR) header in the first frame
    bitrate: int = 0   # the nominal rate of a CBR stream, kbit/s
    crc: bool = False


STREAMS = (
    # lame writes an "Info" header into the first frame of a CBR stream unless -t is given.
    Stream("cbr128_joint_info", 44100, 2, ("-b", "128", "-m", "j"), "version 1 layer 3", "Joint stereo",
           vbr=False, info_header=True, bitrate=128),
    Stream("cbr192_stereo", 44100, 2, ("-b", "192", "-m", "s", "-t"), "version 1 layer 3", "Stereo",
           vbr=False, info_header=False, bitrate=192),
    Stream("cbr160_dual_48k_crc", 48000, 2, ("-b", "160", "-m", "d", "-t", "-p"), "version 1 layer 3",
           "Dual channel", vbr=False, info_header=False, bitrate=160, crc=True),
    Stream("cbr96_mono_32k", 32000, 1, ("-b", "96", "-m", "m", "-t"), "version 1 layer 3", "Mono",
           vbr=False, info_header=False, bitrate=96),
    Stream("cbr64_mono_mpeg2", 22050, 1, ("-b", "64", "-m", "m", "-t"), "version 2 layer 3", "Mono",
           vbr=False, info_header=False, bitrate=64),
    Stream("cbr48_stereo_mpeg2", 24000, 2, ("-b", "48", "-m", "s", "-t", "--resample", "24"), "version 2 layer 3", "Stereo",
           vbr=False, info_header=False, bitrate=48),
    Stream("cbr32_mono_mpeg25", 11025, 1, ("-b", "32", "-m", "m", "-t"), "version 2.5 layer 3", "Mono",
           vbr=False, info_header=False, bitrate=32),
    Stream("vbr_joint", 44100, 2, ("-V", "2", "-m", "j"), "version 1 layer 3", "Joint stereo",
           vbr=True, info_header=True),
    Stream("vbr_mono", 44100, 1, ("-V", "6", "-m", "m"), "version 1 layer 3", "Mono",
           vbr=True, info_header=True),
    Stream("vbr_mono_mpeg2", 24000, 1, ("-V", "5", "-m", "m"), "version 2 layer 3", "Mono",
           vbr=True, info_header=True),
    Stream("vbr_stereo_mpeg2", 16000, 2, ("-V", "4", "-m", "s"), "version 2 layer 3", "Stereo",
           vbr=True, info_header=True),
)

STREAM_BY_NAME = {s.name: s for s in STREAMS}


def encode(stream, folder, seconds, seed=20240611):
    """Makes stream.name + '.mp3' in folder from a seeded WAV; returns its path."""
    wav = os.path.join(folder, f"{stream.name}.wav")
    mp3 = os.path.join(folder, f"{stream.name}.mp3")
    make_wav(wav, stream.rate, stream.channels, seconds, seed)
    run(["lame", "--quiet", "--noreplaygain", *stream.lame_args, wav, mp3])
    os.remove(wav)
    return mp3


class StreamCase(unittest.TestCase):
    """A test case with a class-wide folder of encoded streams and a folder per test."""
    stream_names = ("cbr128_joint_info",)
    seconds = 2.0

    @classmethod
    def setUpClass(cls):
        require_tools()
        cls._streams_dir = tempfile.TemporaryDirectory(prefix=f"interop.{cls.__name__}.")
        cls.streams = {n: encode(STREAM_BY_NAME[n], cls._streams_dir.name, cls.seconds) for n in cls.stream_names}

    @classmethod
    def tearDownClass(cls):
        cls._streams_dir.cleanup()

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix=f"interop.{self.id()}.")
        self.dir = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def copy_stream(self, name, as_name=None):
        path = os.path.join(self.dir, as_name or f"{name}.mp3")
        shutil.copyfile(self.streams[name], path)
        return path


# ---- tagprobe ------------------------------------------------------------------------------

def _probe(args, record=None):
    out = run([os.environ["TAGPROBE"], *args],
              input=None if record is None else json.dumps(record).encode("ascii"))
    return json.loads(out)


def probe_read(path):
    """{'v1': {'ok', 'tag'}, 'v2': {'ok', 'tag'}, 'mpeg': {'ok', 'info'}}; a fault fails the test."""
    result = _probe(["read", path])
    for part in ("v1", "v2", "mpeg"):
        if "fault" in result[part]:
            raise AssertionError(f"{part} read of {path} ended in a fault: {result[part]['fault']}")
    return result


def _checked(result, what):
    if "fault" in result:
        raise AssertionError(f"{what} ended in a fault: {result['fault']}")
    if result["ok"] is not True:
        raise AssertionError(f"{what} returned false")


def write_v2(path, record, version, clear):
    """WriteID3v2 with version 0 (ID3v2.3) or 1 (ID3v2.4)."""
    _checked(_probe(["write-v2", path, str(version), "clear" if clear else "keep"], record),
             f"WriteID3v2({version}, {'clear' if clear else 'keep'})")


def write_v1(path, record):
    _checked(_probe(["write-v1", path], record), "WriteID3v1")


def remove_v2(path):
    _checked(_probe(["remove-v2", path]), "RemoveID3v2")


def remove_v1(path):
    _checked(_probe(["remove-v1", path]), "RemoveID3v1")


V2_FIELDS = (
    "Artist", "Album", "Title", "Year", "Genre", "Comment", "Track", "BPM", "EncodingTime", "Encoder", "Link",
    "Copyright", "Composer", "PlaylistDelay", "OrigReleaseTime", "ReleaseTime", "TaggingTime", "Lyricist",
    "FileType", "InvolvedPeople", "ContentGroup", "Subtitle", "InitialKey", "Language", "Length",
    "MusicianCredits", "MediaType", "Mood", "OrigAlbum", "OrigFilename", "OrigLyricist", "OrigArtist",
    "FileOwner", "Band", "Conductor", "RemixedBy", "PartOfSet", "ProducedNotice", "Publisher", "RadioStation",
    "RadioStationOwner", "AlbumSortOrder", "PerformerSortOrder", "TitleSortOrder", "ISRC",
    "EncodingSettings", "SetSubtitle", "UserText", "CommercialURL", "CopyrightURL", "AudioFileURL",
    "ArtistURL", "AudioSourceURL", "RadioStationURL", "PaymentURL", "PublisherURL", "Lyrics",
)

# The order in which the writer emits field frames, and the frame each field goes to (the
# ID3v2.3/2.4 frame meanings): "T" frames alphabetically with TYER before TDRC, then COMM,
# the "W" frames, USLT. Year is written as TYER in ID3v2.3 and as TDRC in ID3v2.4.
WRITE_ORDER = (
    ("TALB", "Album"), ("TBPM", "BPM"), ("TCOM", "Composer"), ("TCON", "Genre"), ("TCOP", "Copyright"),
    ("TDEN", "EncodingTime"), ("TDLY", "PlaylistDelay"), ("TDOR", "OrigReleaseTime"), ("TYER", "Year"),
    ("TDRC", "Year"), ("TDRL", "ReleaseTime"), ("TDTG", "TaggingTime"), ("TENC", "Encoder"),
    ("TEXT", "Lyricist"), ("TFLT", "FileType"), ("TIPL", "InvolvedPeople"), ("TIT1", "ContentGroup"),
    ("TIT2", "Title"), ("TIT3", "Subtitle"), ("TKEY", "InitialKey"), ("TLAN", "Language"), ("TLEN", "Length"),
    ("TMCL", "MusicianCredits"), ("TMED", "MediaType"), ("TMOO", "Mood"), ("TOAL", "OrigAlbum"),
    ("TOFN", "OrigFilename"), ("TOLY", "OrigLyricist"), ("TOPE", "OrigArtist"), ("TOWN", "FileOwner"),
    ("TPE1", "Artist"), ("TPE2", "Band"), ("TPE3", "Conductor"), ("TPE4", "RemixedBy"), ("TPOS", "PartOfSet"),
    ("TPRO", "ProducedNotice"), ("TPUB", "Publisher"), ("TRCK", "Track"), ("TRSN", "RadioStation"),
    ("TRSO", "RadioStationOwner"), ("TSOA", "AlbumSortOrder"), ("TSOP", "PerformerSortOrder"),
    ("TSOT", "TitleSortOrder"), ("TSRC", "ISRC"), ("TSSE", "EncodingSettings"), ("TSST", "SetSubtitle"),
    ("TXXX", "UserText"), ("COMM", "Comment"), ("WCOM", "CommercialURL"), ("WCOP", "CopyrightURL"),
    ("WOAF", "AudioFileURL"), ("WOAR", "ArtistURL"), ("WOAS", "AudioSourceURL"), ("WORS", "RadioStationURL"),
    ("WPAY", "PaymentURL"), ("WPUB", "PublisherURL"), ("WXXX", "Link"), ("USLT", "Lyrics"),
)
assert sorted({f for _, f in WRITE_ORDER}) == sorted(V2_FIELDS)


def written_frames(record, version):
    """(frame id, field) of the field frames a write emits, in order. A value of spaces only
    is no value."""
    skip = "TDRC" if version == 0 else "TYER"
    return [(fid, f) for fid, f in WRITE_ORDER
            if fid != skip and record.get(f, "").strip(" ") != ""]


def latin1_safe(text):
    """Text that ISO-8859-1 and Windows-1252 store alike; such a value is written in encoding 0."""
    return all(ord(c) < 0x80 or 0xA0 <= ord(c) <= 0xFF for c in text)


def cp1252(data):
    """Windows-1252, with its five unassigned bytes standing for the code points of the same value."""
    return "".join(bytes([b]).decode("cp1252") if b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else chr(b)
                   for b in data)


def crlf(text):
    """Line ends as the module reads them from a tag: CR dropped, LF read as CR LF."""
    return text.replace("\r", "").replace("\n", "\r\n")


# ---- Raw ID3v2 layout ----------------------------------------------------------------------

def synchsafe(b):
    return (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]


def undo_unsync(data):
    return data.replace(b"\xff\x00", b"\xff")


@dataclass
class RawFrame:
    id: str
    flags: bytes
    content: bytes   # as stored, after any unsynchronisation is undone
    offset: int      # of the frame header, from the tag start


# Frames a save lays out in front of the others when it builds a tag anew: pictures, objects,
# private data and any frame of more than 1 KiB of content.
LARGE_FRAMES = ("APIC", "GEOB", "PRIV")
# The field each identifier's frames are read for (TDOR and TIPL, held as TORY and IPLS, fill
# none); date and time stand with the year.
FIELD_OF_ID = {fid: field for fid, field in WRITE_ORDER if fid not in ("TDOR", "TIPL")} | {"TDAT": "Year", "TIME": "Year"}


def has_description(fid, content):
    """Whether a TXXX, WXXX, COMM or USLT frame has a description."""
    at = {"TXXX": 1, "WXXX": 1, "COMM": 4, "USLT": 4}.get(fid)
    if at is None or len(content) <= at:
        return False
    wide = content[0] in (1, 2)
    if wide and content[at:at + 2] in (b"\xff\xfe", b"\xfe\xff"):  # a byte-order mark before nothing
        at += 2
    return content[at:at + (2 if wide else 1)] != (b"\0\0" if wide else b"\0")


def built_order(frames, id_of, content_of):
    """The order a save gives frames when it builds a tag anew: the large ones, then those no
    field is read from (of no field's kinds, or with a description), then the fields'
    frames, each part in its own order; but never a frame in front of one before it of its
    identifier or of its field's kinds."""
    parts, furthest = ([], [], []), {}
    for f in frames:
        fid, content = id_of(f), content_of(f)
        field = FIELD_OF_ID.get(fid)
        part = 0 if fid in LARGE_FRAMES or len(content) > 1024 else 1 if field is None or has_description(fid, content) else 2
        part = max([part, furthest.get(("id", fid), 0)] + ([furthest.get(("field", field), 0)] if field else []))
        parts[part].append(f)
        furthest[("id", fid)] = part
        if field:
            furthest[("field", field)] = part
    return parts[0] + parts[1] + parts[2]


def saved_orders(frames, id_of, content_of):
    """The orders a save may leave the frames it did not change in: as they stood (a change
    written in place), or as a tag built anew lays them out."""
    return [list(frames), built_order(frames, id_of, content_of)]


@dataclass
class RawTag:
    version: int
    revision: int
    flags: int
    size_bytes: bytes
    total: int            # header + data (+ footer)
    frames: list = field(default_factory=list)
    frames_end: int = 0   # offset from the tag start where the frames stop
    padding: bytes = b""  # everything from frames_end to the tag end


def read_tag(data):
    """The leading ID3v2.3/2.4 tag of data, walked as the ID3v2 standard lays it out, or None."""
    if data[:3] != b"ID3":
        return None
    version, revision, flags = data[3], data[4], data[5]
    size = synchsafe(data[6:10])
    tag = RawTag(version, revision, flags, data[6:10], 10 + size + (10 if version == 4 and flags & 0x10 else 0))
    body = data[10:10 + size]
    if flags & 0x80 and version == 3:
        body = undo_unsync(body)
    p = 0
    if flags & 0x40:
        p = (struct.unpack(">I", body[:4])[0] + 4) if version == 3 else synchsafe(body[:4])
    while p + 10 <= len(body) and body[p:p + 4] != b"\0\0\0\0":
        fid = body[p:p + 4].decode("latin-1")
        n = synchsafe(body[p + 4:p + 8]) if version == 4 else struct.unpack(">I", body[p + 4:p + 8])[0]
        fflags = body[p + 8:p + 10]
        content = body[p + 10:p + 10 + n]
        if version == 4 and (fflags[1] & 0x02 or flags & 0x80):
            content = undo_unsync(content)
        tag.frames.append(RawFrame(fid, fflags, content, 10 + p))
        p += 10 + n
    tag.frames_end = 10 + p
    tag.padding = body[p:]
    return tag


def audio_region(data):
    """The MPEG frame data: from the end of the leading ID3v2 tag to the ID3v1 block or the
    end of the file."""
    tag = read_tag(data)
    start = tag.total if tag else 0
    end = len(data) - 128 if len(data) >= 128 and data[-128:-125] == b"TAG" else len(data)
    return data[start:end]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def mutagen_frames(path):
    """The frames of the file's ID3v2 tag as mutagen reads them, stored form (no conversion to
    ID3v2.4), in file order."""
    from mutagen.id3 import ID3
    tags = ID3(path, translate=False, load_v1=False)
    return tags, list(tags.values())

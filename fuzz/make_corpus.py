#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Whole files (targets read and save): hand-made tags of every ID3v2 version and of every
header and frame feature the reader handles, ID3v1 blocks, and the first frames of a few
MP3 files that lame encodes here from a short tone. Frame inputs (target frames): one
identifier and one content each, in the layout that fuzz/frames_fuzzer.cpp reads.

Requests (target request): a save request in the layout that fuzz/request_fuzzer.cpp reads,
then one of the whole files: frames set and removed by key, pictures, both tag kinds.

Run it again after changing it; the output is the same on every run.
    /usr/bin/python3 fuzz/make_corpus.py
"""
import math
import os
import shutil
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


# ---- byte builders -------------------------------------------------------------------------

def synchsafe(v):
    return bytes([(v >> 21) & 0x7F, (v >> 14) & 0x7F, (v >> 7) & 0x7F, v & 0x7F])


def plain32(v):
    return struct.pack(">I", v)


def header(version, flags, size):
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(size)


def footer(flags, size):
    return b"3DI" + bytes([4, 0, flags]) + synchsafe(size)


def f22(fid, content):
    n = len(content)
    return fid + bytes([n >> 16 & 0xFF, n >> 8 & 0xFF, n & 0xFF]) + content


def f23(fid, content, fmt=0, status=0, size=None):
    return fid + plain32(len(content) if size is None else size) + bytes([status, fmt]) + content


def f24(fid, content, fmt=0, status=0, size=None):
    return fid + synchsafe(len(content) if size is None else size) + bytes([status, fmt]) + content


def tag(version, frames, padding=0, flags=0, prefix=b""):
    body = prefix + b"".join(frames) + bytes(padding)
    return header(version, flags, len(body)) + body


def latin1(text):
    return b"\x00" + text.encode("latin-1")


def utf16(text):
    return b"\x01\xff\xfe" + text.encode("utf-16-le") + b"\x00\x00"


def utf16be(text):
    return b"\x02" + text.encode("utf-16-be")


def utf8(text):
    return b"\x03" + text.encode("utf-8") + b"\x00"


def comm(text, desc="", lang=b"eng", enc=0):
    if enc == 1:
        return b"\x01" + lang + b"\xff\xfe" + desc.encode("utf-16-le") + b"\x00\x00" + \
            b"\xff\xfe" + text.encode("utf-16-le")
    return b"\x00" + lang + desc.encode("latin-1") + b"\x00" + text.encode("latin-1")


def unsync(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] == 0 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def v1block(title="", artist="", album="", year="", comment="", track=None, genre=255):
    def field(s, w):
        return s.encode("latin-1")[:w].ljust(w, b"\x00")
    b = b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4)
    if track is None:
        b += field(comment, 30)
    else:
        b += field(comment, 28) + b"\x00" + bytes([track])
    return b + bytes([genre])


def mpeg_header(version_bits=3, layer_bits=1, no_crc=True, bitrate=9, rate=0, mode=1):
    return bytes([0xFF, 0xE0 | version_bits << 3 | layer_bits << 1 | int(no_crc),
                  bitrate << 4 | rate << 2, mode << 6 | 4])


def mpeg_frame(size=104, **kw):
    return mpeg_header(**kw) + bytes(size - 4)


PNG = b"\x89PNG\r\n\x1a\n" + bytes(24)


# ---- lame ----------------------------------------------------------------------------------

def lame_files(tmp):
    """Encodes a quarter second of a tone a few ways and keeps the first frames of each."""
    rate = 44100
    pcm = b"".join(struct.pack("<hh", int(8000 * math.sin(i * 0.05)), int(8000 * math.sin(i * 0.07)))
                   for i in range(rate // 4))
    wav = os.path.join(tmp, "tone.wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm)
    runs = {
        "lame_cbr128_info.mp3": ["-b", "128"],
        "lame_vbr_xing.mp3": ["-V", "4"],
        "lame_mono_mpeg2.mp3": ["-m", "m", "--resample", "22.05", "-b", "32"],
        "lame_mpeg25_8k.mp3": ["-m", "m", "--resample", "8", "-b", "8"],
        "lame_crc.mp3": ["-b", "64", "-p"],
    }
    out = {}
    for name, args in runs.items():
        mp3 = os.path.join(tmp, name)
        subprocess.run(["lame", "--quiet"] + args + [wav, mp3], check=True)
        with open(mp3, "rb") as f:
            out[name] = f.read()[:3000]
    return out


# ---- whole files ---------------------------------------------------------------------------

def whole_files(lame):
    cbr = lame["lame_cbr128_info.mp3"]
    audio = mpeg_frame(417) + mpeg_frame(417)
    files = {}

    files["v22_tags_picture_link.mp3"] = tag(2, [
        f22(b"TT2", latin1("Title")), f22(b"TP1", latin1("Artist")), f22(b"TAL", latin1("Album")),
        f22(b"TCO", latin1("(17)")), f22(b"TRK", latin1("3/9")), f22(b"TYE", latin1("1999")),
        f22(b"COM", comm("comment")), f22(b"TXX", latin1("desc\x00value")), f22(b"WXX", latin1("d\x00http://a")),
        f22(b"PIC", b"\x00PNG\x03desc\x00" + PNG), f22(b"PIC", b"\x00-->\x00\x00http://pic"),
        f22(b"LNK", b"TT2http://link\x00more"), f22(b"CRM", b"owner\x00x"), f22(b"TOR", latin1("1970")),
        f22(b"IPL", latin1("a\x00b")), f22(b"ULT", comm("lyrics")),
    ], padding=20) + audio

    files["v23_common_frames_v1.mp3"] = tag(3, [
        f23(b"TIT2", utf16("T\u00eftle")), f23(b"TPE1", latin1("Artist")), f23(b"TALB", utf16be("Album")),
        f23(b"TYER", latin1("2001")), f23(b"TCON", latin1("(17)Rock")), f23(b"TRCK", latin1("1")),
        f23(b"COMM", comm("text", "desc", enc=1)), f23(b"COMM", comm("second")), f23(b"TXXX", latin1("k\x00v")),
        f23(b"WXXX", latin1("\x00http://x")), f23(b"WOAR", b"http://artist"), f23(b"USLT", comm("la la")),
        f23(b"APIC", b"\x00image/png\x00\x03\x00" + PNG), f23(b"TORY", latin1("1980")),
        f23(b"IPLS", latin1("a\x00b")), f23(b"PRIV", b"owner\x00\x01\x02"), f23(b"COM ", comm("space")),
    ], padding=200) + audio + v1block("Title", "Artist", "Album", "2001", "c", 5, 17)

    body = f23(b"TIT2", latin1("\xff\xe0 sync")) + f23(b"TPE1", latin1("\xff\x00\xff")) + bytes(16)
    # Extended header: size of the rest 6, two flag bytes, four bytes of padding size.
    data = unsync(plain32(6) + b"\x00\x00" + plain32(0) + body)
    files["v23_unsync_extended.mp3"] = header(3, 0xC0, len(data)) + data + audio

    files["v23_compressed_encrypted_group.mp3"] = tag(3, [
        f23(b"TIT2", plain32(7) + b"\x78\x9c\x63\x60\x00\x00\x00\x01\x00\x01", fmt=0x80),
        f23(b"TPE1", b"\x81enc", fmt=0x40), f23(b"TALB", b"\x05" + latin1("Grouped"), fmt=0x20),
        f23(b"ENCR", b"owner\x00\x81data"), f23(b"GRID", b"owner\x00\x05"),
    ], padding=30) + audio

    long_text = latin1("x" * 382)
    files["v24_footer_flags.mp3"] = (lambda body: header(4, 0x10, len(body)) + body + footer(0x10, len(body)))(
        b"".join([
            f24(b"TIT2", utf8("T\u00eftle \u2603")), f24(b"TPE1", b"\x01" + latin1("grouped")[1:], fmt=0x40),
            f24(b"TALB", b"\x05" + synchsafe(6) + latin1("Album"), fmt=0x41),
            f24(b"TCON", unsync(latin1("\xff\x00Rock")), fmt=0x02), f24(b"TDRC", latin1("2004-05-06")),
            f24(b"TDOR", latin1("2001-05-06")), f24(b"TIPL", latin1("a\x00b\x00")), f24(b"TDRL", latin1("2003-01-01")),
            f24(b"TXXX", utf8("desc") + b"val"), f24(b"COMM", comm("c")),
            f24(b"TCOM", long_text, size=0x17F),  # a plain size where synchsafe is due
            f24(b"TPE2", latin1("Band")), bytes(20),
        ])) + audio

    files["v24_unsync_tag.mp3"] = (lambda body: header(4, 0x80, len(body)) + body)(
        f24(b"TIT2", unsync(latin1("\xff\xff\x00x"))) + f24(b"TPE1", latin1("a")) + bytes(10)) + audio

    second = tag(4, [f24(b"TPE1", latin1("Second artist"))], padding=10,
                 flags=0x40, prefix=synchsafe(6) + b"\x01\x40")
    first = tag(4, [f24(b"TIT2", latin1("First")), f24(b"SEEK", plain32(0))], padding=8)
    files["v24_seek_update_chain.mp3"] = first + second + audio

    first = tag(4, [f24(b"TIT2", latin1("First")), f24(b"SEEK", plain32(40))])
    files["v24_seek_forward.mp3"] = first + bytes(40) + tag(3, [f23(b"TALB", latin1("Later"))]) + audio

    appended = (lambda body: header(4, 0x10, len(body)) + body + footer(0x10, len(body)))(
        f24(b"TIT2", latin1("Appended")) + bytes(4))
    files["v24_appended_before_v1.mp3"] = audio + appended + v1block("v1 title", track=2, genre=3)
    files["v24_appended_no_v1.mp3"] = audio + appended

    # A footer with no tag in front of it: its size names no bytes a save may drop.
    files["regress_footer_without_tag.mp3"] = audio * 4 + footer(0x10, 1500)

    files["v1_only.mp3"] = audio + v1block("Title", "Artist", "Album", "1999", "A comment", 12, 17)
    files["v10_only.mp3"] = audio + v1block("Title", comment="thirty characters of comment!!")
    files["v23_then_lame_cbr.mp3"] = tag(3, [f23(b"TIT2", latin1("Title"))], padding=100) + cbr
    files["tag_only_no_audio.mp3"] = tag(3, [f23(b"TIT2", latin1("Alone"))], padding=10)
    files["v24_then_vbri.mp3"] = tag(4, [f24(b"TIT2", latin1("VBRI"))]) + \
        mpeg_header() + bytes(32) + b"VBRI" + bytes(6) + plain32(417960) + plain32(1000) + bytes(100)
    files["tiny_xing_at_end.mp3"] = mpeg_header(mode=3) + bytes(17) + b"Xing\x00\x00\x00\x03\x00"
    files["v22_truncated_size.mp3"] = header(2, 0, 12) + f22(b"TT2", latin1("ab")) + b"TP1\x00"
    files["one_byte.mp3"] = b"\xff"
    files["empty.mp3"] = b""
    files["ff_only.mp3"] = b"\xff" * 64
    for name, data in lame.items():
        files[name] = data
    return files


# ---- frame inputs --------------------------------------------------------------------------

# The order of the identifier list in frames_fuzzer.cpp.
IDS = ["TIT2", "TPE1", "TALB", "TYER", "TDRC", "TDRL", "TCON", "TRCK", "TXXX", "TXX", "TT2", "TCO",
       "COMM", "COM ", "COM", "USLT", "ULT", "WXXX", "WXX", "WOAR", "WAR", "SEEK", "PIC", "LNK",
       "APIC", "LINK", "TDOR", "TOR", "TORY", "TIPL", "IPL", "IPLS", "CRM", "PRIV", "UFID", "GEOB",
       "T", "W", "", "T\x00\x00\x00"]


def frame_input(fid, content, flags=0, extra=b""):
    return bytes([IDS.index(fid), flags]) + extra + content


def frame_inputs():
    out = {
        "tit2_latin1": frame_input("TIT2", latin1("Hi")),
        "tit2_utf16_bom": frame_input("TIT2", utf16("Hi")),
        "tit2_utf16be": frame_input("TIT2", utf16be("Hi")),
        "tit2_utf8": frame_input("TIT2", utf8("H\u00ef \u2603")),
        "tit2_odd_utf16": frame_input("TIT2", b"\x01\xff\xfeH\x00i"),
        "tcon_numbered": frame_input("TCON", latin1("(17)Rock")),
        "tdrc_date": frame_input("TDRC", latin1("2001-05-06")),
        "txxx": frame_input("TXXX", utf16("d")[:-2] + b"\x00\x00\xff\xfev\x00"),
        "comm_utf16": frame_input("COMM", comm("Ni", "d", enc=1)),
        "comm_space": frame_input("COM ", comm("x")),
        "com_v22": frame_input("COM", comm("x")),
        "uslt": frame_input("USLT", comm("lyrics\nline")),
        "wxxx": frame_input("WXXX", b"\x01\xff\xfe\x00\x00http://x"),
        "woar": frame_input("WOAR", b"http://a\x00b"),
        "seek": frame_input("SEEK", plain32(1024)),
        "seek_short": frame_input("SEEK", b"\x00\x04"),
        "pic_png": frame_input("PIC", b"\x00PNG\x03\x00" + PNG),
        "pic_jpg_lower": frame_input("PIC", b"\x00jpg\x00d\x00" + PNG),
        "pic_url": frame_input("PIC", b"\x00-->\x00\x00http://x"),
        "pic_short": frame_input("PIC", b"\x00PN"),
        "lnk": frame_input("LNK", b"TT2http://x\x00id"),
        "lnk_unknown": frame_input("LNK", b"XYZhttp://x\x00"),
        "lnk_short": frame_input("LNK", b"TT"),
        "tdor": frame_input("TDOR", latin1("2001-05-06")),
        "tdor_short": frame_input("TDOR", latin1("20")),
        "tipl": frame_input("TIPL", latin1("a\x00b")),
        "compressed": frame_input("APIC", b"\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 1, plain32(1)),
        "encrypted": frame_input("PRIV", b"\x01\x02\x03", 2, b"\x80"),
        "as_v24": frame_input("TORY", latin1("1999"), 4),
        "raw_id_v22": bytes([0xF1, 0]) + b"XYZ" + b"\x00abc",
        "raw_id_v23": bytes([0xF0, 4]) + b"ABCD" + b"\x01\x02",
    }
    return out


# ---- save requests -------------------------------------------------------------------------

# The order of the key table in request_fuzzer.cpp.
KEYS = ["TIT2", "TPE1", "TALB", "TCON", "TRCK", "TCOM", "TIT3", "TLEN", "TSSE", "TXXX", "TXXX:",
        "TXXX:MusicBrainz Album Id", "TXXX:REPLAYGAIN_TRACK_GAIN", "COMM", "COMM::eng", "COMM::deu",
        "COMM:iTunNORM:eng", "COMM:desc:", "USLT::eng", "USLT:x:fra", "WOAR", "WCOM", "WXXX:", "WXXX:link",
        "PRIV:owner", "PRIV:WM/MediaClassPrimaryID", "UFID:http://musicbrainz.org", "TDRC", "TYER", "TDAT",
        "TIME", "TDOR", "TORY", "TIPL", "IPLS", "TMCL", "APIC:", "MCDI", "GEOB:x", "SEEK", "ABC", "tit2",
        "TIT2:x", "COMM:x:english", "T", "TXX"]
# Characters past 0xEF in a string: the special characters of request_fuzzer.cpp.
SPECIAL = {"\x00": 0xF0, "\x80": 0xF5, "\x9f": 0xF6, "\u0100": 0xF9, "\u20ac": 0xFA, "\u2603": 0xFB,
           "\ufeff": 0xFC, "\ufffe": 0xFD, "\U0001F600": 0xFE, "\ud800": 0xFF}
KEEP, WRITE, REMOVE = 0, 1, 2


def rstring(text, repeat=0):
    """A string of the request: a count, then the characters. With repeat, a count of 0xC0
    or more that repeats them: the larger repeat, the more times."""
    chars = bytes(SPECIAL.get(c, ord(c)) for c in text)
    assert len(chars) < 20
    n = len(chars)
    if repeat:
        n = 0xC0 + (len(chars) - 0xC0) % 20 + 20 * (repeat - 1)
        assert n <= 0xFF and n % 20 == len(chars)
    return bytes([n]) + chars


def change(key, *values, repeat=0):
    out = bytes([KEYS.index(key)]) if key in KEYS else bytes([0xC0]) + rstring(key)
    return out + bytes([len(values)]) + b"".join(rstring(v, repeat) for v in values)


def picture(mime, ptype, description, blocks, fill):
    return bytes([mime, ptype]) + rstring(description) + bytes([blocks, fill])


def request(file, v1=KEEP, v2=WRITE, v24=False, clear=False, any_file=False, record=False, linked=False,
            block=0, changes=(), pictures=(), removals=(), removed_fields=(), v1_fields=None):
    flags = v1 | v2 << 2 | int(v24) << 4 | int(clear) << 5 | int(any_file) << 6 | int(record) << 7
    more = int(linked) | block << 1 | len(removed_fields) << 4 | int(v1_fields is not None) << 6 | int(block > 0) << 7
    body = bytes([flags, more, len(changes)]) + b"".join(changes)
    body += bytes([len(pictures)]) + b"".join(pictures)
    body += bytes([len(removals)] + list(removals)) + bytes(removed_fields)
    if v1_fields is not None:
        body += b"".join(rstring(f) for f in v1_fields)
    assert len(body) < 256
    return bytes([len(body)]) + body + file


def request_inputs(files):
    v23 = files["v23_common_frames_v1.mp3"]
    v24 = files["v24_footer_flags.mp3"]
    v22 = files["v22_tags_picture_link.mp3"]
    cbr = files["v23_then_lame_cbr.mp3"]
    appended = files["v24_appended_before_v1.mp3"]
    bare = files["lame_vbr_xing.mp3"]
    return {
        "title_v23": request(cbr, changes=[change("TIT2", "New title")]),
        "title_and_v1": request(cbr, v1=WRITE, changes=[change("TIT2", "New title")]),
        "title_and_v1_linked": request(cbr, v1=WRITE, linked=True, block=3, changes=[change("TIT2", "New")]),
        "list_v24": request(v24, v24=True, changes=[change("TPE1", "Artist", "Guest"), change("TIPL", "mix", "A")]),
        "list_v23": request(v23, changes=[change("TPE1", "Artist", "Guest"), change("IPLS", "mix", "A")]),
        "described": request(v23, v24=True, changes=[
            change("TXXX:MusicBrainz Album Id", "id"), change("COMM::deu", "Kommentar"),
            change("COMM:iTunNORM:eng"), change("USLT::eng", "line\nline"), change("WXXX:link", "http://x")]),
        "dates_v23": request(v24, changes=[change("TDRC", "2001-02-03T04:05"), change("TDOR", "1999")]),
        "dates_v24": request(v23, v24=True, changes=[change("TDRC", "2001-02-03"), change("TORY", "1999")]),
        "unicode": request(v22, changes=[change("TIT2", "\u2603 \U0001F600"), change("TALB", "\u20ac/x")]),
        "grows": request(cbr, changes=[change("USLT::eng", "lyrics line\n", repeat=2),
                                      change("TXXX:", "long", repeat=3)]),
        "pictures": request(v23, pictures=[picture(0, 3, "", 20, 0x5A), picture(1, 4, "back", 2, 0x11)],
                            removals=[3]),
        "pictures_removed": request(v22, v24=True, removals=[0xFF]),
        "record_clear": request(v24, v1=WRITE, record=True, clear=True, removed_fields=[0, 2],
                                v1_fields=["Title", "Artist", "Album", "2001", "c", "7", "Rock"]),
        "remove_both": request(v23, v1=REMOVE, v2=REMOVE),
        "remove_v2_keep_v1": request(appended, v2=REMOVE),
        "appended_to_front": request(appended, v24=True, changes=[change("TPE1", "Artist")]),
        "new_tag": request(bare, changes=[change("TIT2", "T"), change("COMM", "c")]),
        "tag_dump": request(files["tag_only_no_audio.mp3"], any_file=True, changes=[change("TALB", "A")]),
        "not_audio": request(files["ff_only.mp3"], changes=[change("TALB", "A")]),
        "bad_key": request(v23, changes=[change("TIT2", "fine"), change("TIT2:x", "x")]),
        "key_from_input": request(v23, changes=[change("COMM:a:b:deu", "x"), change("TXXX:a/b", "y")]),
        # What the target found: a value or a key that its frame cannot hold as given is
        # written altered (a surrogate as U+FFFD, an owner outside CP1252 with "?", a NUL
        # cutting the description short) rather than refused.
        "regress_surrogate_value": request(cbr, changes=[change("TALB", "MM\ud800")]),
        "regress_owner_outside_cp1252": request(v23, changes=[change("PRIV:\x80", "x")]),
        "regress_nul_in_description": request(v23, changes=[change("TXXX:a\x00b", "v")]),
        # Musician credits set in ID3v2.3, which merges them into IPLS: once more each save.
        "regress_credits_v23": request(v23, changes=[change("TMCL", "guitar", "A")]),
        # A footer that names a tag where none stands: the save cut the audio up to it.
        "regress_footer_without_tag": request(files["regress_footer_without_tag.mp3"], changes=[change("TIT2", "T")]),
        # A line end in a description reads back as CR LF: the key no longer finds its frame.
        "regress_line_end_in_description": request(v23, changes=[change("COMM:a\nb:eng", "v")]),
        # A frame to be discarded when the tag is altered, kept by a save without the record.
        "regress_discard_on_alter": request(
            tag(3, [f23(b"TIT2", latin1("T")), f23(b"COMM", comm("c"), status=0x80)], padding=64) + cbr[100:],
            changes=[change("TIT2", "New")]),
        # Audio found in a frame sync inside the ID3v1 block: a file of a tag and zeros passes
        # for MPEG audio until the block goes.
        "regress_sync_in_v1_block": request(
            tag(3, [f23(b"TIT2", latin1("T"))]) + bytes(133) + v1block("\xff\xfb\x90\x44"), v1=REMOVE, v2=REMOVE),
        # A comment keyed with an empty language, stored as three zero bytes: its key did not
        # find it again, so each change of it added a frame.
        "regress_comment_without_language": request(v23, changes=[change("COMM:desc:", "a"), change("COMM:desc:", "b")]),
        # A key removed and set again in one request: the frame moved behind the others.
        "regress_removed_then_set": request(v23, changes=[change("TIT2"), change("TIT2", "New")]),
        # The record's comment and a comment set by key in one request, the old frames cleared.
        "regress_record_and_comment_key": request(v23, record=True, clear=True, changes=[change("COMM::deu", "K")]),
        # Two tags back to back: a removal of the first shows the second.
        "regress_removal_shows_second_tag": request(
            tag(3, [f23(b"TIT2", latin1("A"))]) + tag(3, [f23(b"TIT2", latin1("B"))]) + cbr[100:], v2=REMOVE),
        # "TAG" in the last 128 bytes, inside the leading tag: the change in place wrote the new
        # ID3v1 block over the tag's bytes, then failed and left them so.
        "regress_v1_inside_tag_in_place": request(
            tag(3, [f23(b"PRIV", b"owner\x00TAG" + b"x" * 93)]) + b"\xaa" * 32, v1=WRITE, v2=REMOVE, linked=True,
            any_file=True),
        # Musicians and involved people set in one ID3v2.3 request: the merged IPLS took their
        # pairs in the order the frames stood, which the next save turned round.
        "regress_credits_and_people_v23": request(v23, changes=[change("TMCL", "guitar", "A"), change("TIPL", "mix", "B")]),
    }


DOCUMENT_NAMES = [
    "title", "artist", "album", "albumartist", "date", "year", "track", "disc", "genre", "comment",
    "composer", "lyrics", "bpm", "compilation", "originaldate", "mood", "isrc", "website", "url",
    "musicbrainz_albumid", "replaygain_track_gain", "TIT2", "TPE1", "TCON", "TYER", "TDAT", "TIME",
    "TDRC", "TXXX:x", "COMM::deu", "COMM:d:eng", "USLT::eng", "WOAR", "UFID:owner", "PRIV:p", "TIPL",
    "IPLS", "TMCL", "APIC:", "nonsense", "tit2", "TIT2:x",
]


def dstring(text):
    chars = text.encode("latin-1")
    assert len(chars) < 16
    return bytes([len(chars)]) + chars


def edit(name, *values):
    return bytes([DOCUMENT_NAMES.index(name), len(values)]) + b"".join(dstring(v) for v in values)


def document(file, flags=0, edits=()):
    body = bytes([flags, len(edits)]) + b"".join(edits)
    assert len(body) < 256
    return bytes([len(body)]) + body + file


def document_inputs(files):
    """The document target's seeds: edits by name over the whole files of the other targets."""
    out = {}
    edits = [
        ("genre_title", 0, [edit("genre", "Jazz"), edit("title", "New")]),
        ("list_v24", 1, [edit("artist", "A", "B"), edit("comment", "c")]),
        ("date_parts", 0, [edit("date", "1999-05-03"), edit("TIME", "1200")]),
        ("bad_track", 2, [edit("track", "Kitchen"), edit("album", "X")]),
        ("cover_clear", 8 | 32, [edit("title", "T")]),
        ("remove", 16 | 64, [edit("title")]),
    ]
    for name, data in sorted(files.items())[:8]:
        for label, flags, e in edits:
            out[name.rsplit(".", 1)[0] + "_" + label] = document(data, flags, e)
    return out


def write_dir(name, files):
    d = os.path.join(OUT, name)
    if os.path.isdir(d):
        shutil.rmtree(d)
    os.makedirs(d)
    for fname, data in sorted(files.items()):
        with open(os.path.join(d, fname), "wb") as f:
            f.write(data)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        lame = lame_files(tmp)
    files = whole_files(lame)
    write_dir("read", files)
    write_dir("save", files)
    write_dir("tags", files)
    write_dir("frames", frame_inputs())
    write_dir("request", request_inputs(files))
    write_dir("document", document_inputs(files))


if __name__ == "__main__":
    main()

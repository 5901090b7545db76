"""Compares a file before and after a save, as a user's library would see it: mutagen reads
both tags, frames are keyed by mutagen's HashKey (identifier, description, language; owner
for UFID and PRIV), and every frame lost, changed or added is reported. On top:

- the audio: the bytes after the ID3v2 tag are unchanged, an ID3v1 block excepted (the
  window writes that one again from its own fields); a file keeps or lacks one as before;
- an ID3v2.3 output holds no UTF-8 or UTF-16BE text (encodings 2 and 3 are ID3v2.4's), no
  text frame with zero-separated strings and no identifier other than four letters or
  digits;
- frame status flags survive (read-only, file-alter discard) where the output version has
  them, and a frame marked "discard when the tag is altered" is gone.

Where the output version cannot hold what the input held, the comparison allows exactly the
loss the format forces: lists joined with "/" in ID3v2.3, a timestamp cut to minutes (TDAT
and TIME), an original release date cut to its year (TORY), TIPL and TMCL merged into one
IPLS.

    /usr/bin/python3 saved_check.py BEFORE AFTER --version 3|4 [--style NAME]
        [--edited ID=TEXT]... [--removed ID=TEXT]... [--window-defaults]

--edited: the frame ID now holds TEXT, every other frame is as before. A changed year is
  given as TDRC=YEAR: ID3v2.3's TYER, TDAT and TIME are compared as the one timestamp they
  make, which must now be the year alone. A key with a description (COMM::eng=TEXT) names
  that one frame, and every other frame of its kind must be as before.
--removed: the frame of kind ID whose text was TEXT is gone, every other is as before.
--window-defaults: the window's encoder and link may be added where the file had none.
Prints what differs, one line each, and exits 1 when anything does.
"""

import argparse
import sys

import interop_support as support

# What the window puts into its encoder and link boxes when the file has none.
WINDOW_ENCODER = "Tavrin MP3 Tagger"
WINDOW_LINK = "https://tavrin-tagger.example/"

# Frames whose first content byte is a text encoding.
ENCODED = {"TXXX", "COMM", "USLT", "WXXX", "APIC", "GEOB", "IPLS", "USER", "SYLT", "OWNE", "COMR"}

TIMESTAMPS = {"TDRC", "TDOR", "TDRL", "TDEN", "TDTG"}

# Frames that a version's output holds in its own form instead: ID3v2.3's date parts, original
# year and people list become ID3v2.4's timestamps and TIPL, and the other way round.
CONVERTED_AWAY = {3: {"TDRC", "TDOR", "TIPL", "TMCL"}, 4: {"TYER", "TDAT", "TIME", "TORY", "IPLS"}}


def _load(path, translate):
    from mutagen.id3 import ID3, ID3NoHeaderError
    try:
        return ID3(path, translate=translate, load_v1=False)
    except ID3NoHeaderError:
        return None


def _values(frame, joined):
    """A frame's contents without its text encoding, as comparable plain values."""
    out = {}
    parts = list(frame._framespec) + list(getattr(frame, "_optionalspec", []))
    for part in parts:
        if part.name == "encoding" or not hasattr(frame, part.name):
            continue
        value = getattr(frame, part.name)
        if part.name == "text" and isinstance(value, list):
            value = [str(v) for v in value]
            if joined:
                value = ["/".join(value)]
        elif part.name == "people":
            value = [tuple(p) for p in value]
        elif part.name == "mime":
            value = value.lower().removeprefix("image/").replace("jpg", "jpeg")
        out[part.name] = value
    return out


def _text(frame):
    text = getattr(frame, "text", None)
    if isinstance(text, list):
        return "/".join(str(t) for t in text)
    if isinstance(text, str):
        return text
    return getattr(frame, "url", None)


def _same_text(frame, expected):
    return _text(frame) is not None and _text(frame).replace("\r", "") == expected.replace("\r", "")


def _frame_map(tags):
    return {} if tags is None else dict(tags.items())


def _fit_to_v23(frames):
    """What an ID3v2.3 tag can hold of the frames of mutagen's ID3v2.4 view."""
    frames = dict(frames)
    people = []
    for key in ("TIPL", "TMCL"):
        if key in frames:
            people += [tuple(p) for p in frames.pop(key).people]
    return frames, sorted(people)


def _compare_frames(before, after, out, edited, removed, defaults, dropped, cross, joined, errors):
    """Appends to errors what differs between the {HashKey: frame} maps before and after."""
    if out == 3 and cross:
        before, people_before = _fit_to_v23(before)
        after, people_after = _fit_to_v23(after)
        if people_before != people_after:
            errors.append(f"changed: TIPL/TMCL people {people_before} became {people_after}")

    expected_gone = set(dropped)
    for fid, text in removed:
        keys = [k for k, f in before.items() if f.FrameID == fid and _same_text(f, text)]
        if len(keys) != 1:
            errors.append(f"setup: {len(keys)} {fid} frames hold {text!r} before the save")
        expected_gone.update(keys)

    for key, frame in before.items():
        fid = frame.FrameID
        if key in expected_gone:
            if key in after:
                errors.append(f"kept: {key} should be gone")
            continue
        if key not in after:
            errors.append(f"lost: {key} {_text(frame)!r}")
            continue
        if fid in edited or key in edited:
            continue
        old, new = _values(frame, joined), _values(after[key], joined)
        if cross and fid in TIMESTAMPS:
            # ID3v2.3 holds a recording time to the minute, an original release to the year.
            cut = 4 if fid == "TDOR" and out == 3 else 16
            old["text"] = [t[:cut] for t in old["text"]]
            new["text"] = [t[:cut] for t in new["text"]]
        if old != new:
            errors.append(f"changed: {key} {_short(old)} became {_short(new)}")
        elif _encoding_kept(frame, after[key], cross, out) is False:
            errors.append(f"changed: {key} encoding {int(frame.encoding)} became {int(after[key].encoding)}")

    for fid, text in edited.items():
        if fid not in after:
            errors.append(f"lost: the edited {fid}")
        elif not _same_text(after[fid], text):
            errors.append(f"edit not written: {fid} holds {_text(after[fid])!r}, not {text!r}")

    for key, frame in after.items():
        if key in before or frame.FrameID in edited or key in edited:
            continue
        fid = frame.FrameID
        if defaults and fid == "TENC" and not any(f.FrameID == "TENC" for f in before.values()) \
                and _same_text(frame, WINDOW_ENCODER):
            continue
        if defaults and key == "WXXX:" and not any(f.FrameID == "WXXX" for f in before.values()) \
                and frame.url == WINDOW_LINK:
            continue
        errors.append(f"added: {key} {_text(frame)!r}")


def _encoding_kept(old, new, cross, out):
    """Whether a kept frame kept its text encoding (None when it has none to keep). Across
    versions only ISO-8859-1 and UTF-16 with BOM, which every version has, must stay; frames
    that the version change makes anew from others (dates, people lists) are free."""
    if not hasattr(old, "encoding") or not hasattr(new, "encoding"):
        return None
    if cross and (old.FrameID in CONVERTED_AWAY[3] | CONVERTED_AWAY[4] or old.encoding not in (0, 1)):
        return None
    return int(old.encoding) == int(new.encoding)


def _short(values):
    text = repr({k: (v if not isinstance(v, bytes) or len(v) < 40 else f"<{len(v)} bytes>")
                 for k, v in values.items()})
    return text if len(text) < 300 else text[:300] + "..."


# ---- Raw layout ------------------------------------------------------------------------------

def _payload(frame, version):
    """Frame data without the extra bytes the format flags put in front; the semantic flags."""
    status, fmt = frame.flags[0], frame.flags[1]
    data = frame.content
    if version == 4:
        flags = {"tag-alter": status & 0x40, "file-alter": status & 0x20, "read-only": status & 0x10}
        group = None
        if fmt & 0x40:
            group, data = data[0], data[1:]
        if fmt & 0x01:
            data = data[4:]
    else:
        flags = {"tag-alter": status & 0x80, "file-alter": status & 0x40, "read-only": status & 0x20}
        group = None
        if fmt & 0x80:
            data = data[4:]
        if fmt & 0x40:
            data = data[1:]
        if fmt & 0x20:
            group, data = data[0], data[1:]
    flags = {k for k, v in flags.items() if v}
    if group is not None:
        flags.add(f"group {group:#x}")
    return data, flags


def _raw_text(content):
    enc, body = content[0], content[1:]
    codec = {0: "latin-1", 1: "utf-16", 2: "utf-16-be", 3: "utf-8"}.get(enc)
    if codec is None:
        return None
    text = body.decode(codec, errors="replace")
    return text.rstrip("\0")


def _walkable(data):
    """The tag with its extended-header flag cleared when a frame header stands where the
    extended header would begin, as some iTunes versions write it."""
    if data[:3] == b"ID3" and data[5] & 0x40 and data[10:14].isalnum() and data[10:14].isupper():
        return data[:5] + bytes([data[5] & ~0x40]) + data[6:]
    return data


def _check_raw(before_bytes, after_bytes, out, errors):
    tag_before = support.read_tag(_walkable(before_bytes)) if before_bytes[3:4] in (b"\x03", b"\x04") else None
    tag_after = support.read_tag(after_bytes)
    if tag_after is None:
        errors.append("raw: the saved file starts with no ID3v2 tag")
        return
    if tag_after.version != out:
        errors.append(f"raw: the tag is ID3v2.{tag_after.version}, not 2.{out}")
    ids = [f.id for f in tag_after.frames]
    for fid in sorted(set(ids)):
        if fid in CONVERTED_AWAY.get(out, ()):
            errors.append(f"raw: {fid} in an ID3v2.{out} tag")
        if fid[0] == "T" and fid != "TXXX" and ids.count(fid) > 1:
            errors.append(f"raw: {ids.count(fid)} {fid} frames")
    for frame in tag_after.frames:
        if len(frame.id) != 4 or not all(c.isdigit() or "A" <= c <= "Z" for c in frame.id):
            errors.append(f"raw: frame identifier {frame.id!r}")
            continue
        if out != 3:
            continue
        data, _ = _payload(frame, 3)
        if (frame.id[0] == "T" or frame.id in ENCODED) and data and data[0] not in (0, 1):
            errors.append(f"raw: {frame.id} in text encoding {data[0]}, which ID3v2.3 lacks")
        elif frame.id[0] == "T" and data:
            text = _raw_text(data)
            if text is not None and frame.id == "TXXX":
                text = text.partition("\0")[2].lstrip("\0")  # the value, behind the description
            if text is not None and "\0" in text:
                errors.append(f"raw: {frame.id} holds zero-separated strings {text!r}")

    if tag_before is None:
        return
    after_frames = [(f.id, *_payload(f, tag_after.version)) for f in tag_after.frames]
    for frame in tag_before.frames:
        data, flags = _payload(frame, tag_before.version)
        if not flags:
            continue
        match = [f for f in after_frames if f[0] == frame.id and f[1] == data]
        if "tag-alter" in flags:
            if match:
                errors.append(f"raw: {frame.id} marked for discarding when the tag is altered is still there")
        elif not match:
            errors.append(f"raw: flagged {frame.id} ({', '.join(sorted(flags))}) not found as stored")
        elif _kept_flags(match[0][2]) != _kept_flags(flags) or not match[0][2] <= flags:
            errors.append(f"raw: {frame.id} flags {sorted(flags)} became {sorted(match[0][2])}")


def _kept_flags(flags):
    """The status flags, which a kept frame keeps. The group identity is a format detail: a
    writer may keep it or leave it out, with the frame's data unchanged."""
    return {f for f in flags if not f.startswith("group")}


def _check_audio(before_bytes, after_bytes, errors):
    def tail(data):
        tag = support.read_tag(data) if data[3:4] in (b"\x03", b"\x04") else None
        if tag is None and data[:3] == b"ID3":  # ID3v2.2: the same header layout
            tag_size = 10 + support.synchsafe(data[6:10])
        else:
            tag_size = tag.total if tag else 0
        return data[tag_size:]

    old, new = tail(before_bytes), tail(after_bytes)
    old_v1 = len(old) >= 128 and old[-128:-125] == b"TAG"
    new_v1 = len(new) >= 128 and new[-128:-125] == b"TAG"
    if old_v1 != new_v1:
        errors.append(f"audio: ID3v1 block {'lost' if old_v1 else 'added'}")
    if (old[:-128] if old_v1 else old) != (new[:-128] if new_v1 else new):
        errors.append("audio: the bytes after the tag changed")


def check(before_path, after_path, version, style=None, edited=None, removed=(), defaults=False):
    """Everything that differs, as lines; empty when the save kept what it should."""
    import real_styles
    edited = dict(edited or {})
    errors = []
    before_bytes, after_bytes = support.read_bytes(before_path), support.read_bytes(after_path)
    _check_audio(before_bytes, after_bytes, errors)
    _check_raw(before_bytes, after_bytes, version, errors)

    probe = _load(before_path, False)
    in_version = probe.version[1] if probe is not None else version
    cross = in_version != version
    # mutagen's ID3v2.4 view serves to compare across versions, and a changed year, whose
    # TYER, TDAT and TIME it reads as one TDRC; the stored form otherwise.
    translate = cross or "TDRC" in edited
    before = _frame_map(_load(before_path, translate))
    after = _frame_map(_load(after_path, translate))
    joined = version == 3 or in_version == 3
    for fid in real_styles.MISREAD_BY_MUTAGEN.get(style, ()):
        before = {k: f for k, f in before.items() if f.FrameID != fid}
        after = {k: f for k, f in after.items() if f.FrameID != fid}
    _compare_frames(before, after, version, edited, list(removed), defaults,
                    real_styles.DROPPED_ON_ALTER.get(style, ()), cross, joined, errors)
    return errors


def _pair(text):
    fid, sep, value = text.partition("=")
    if not sep:
        raise argparse.ArgumentTypeError(f"expected ID=TEXT, got {text!r}")
    return fid, value


def main(argv):
    parser = argparse.ArgumentParser(description="Compares a file's tags before and after a save.")
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--version", type=int, choices=(3, 4), required=True)
    parser.add_argument("--style")
    parser.add_argument("--edited", type=_pair, action="append", default=[])
    parser.add_argument("--removed", type=_pair, action="append", default=[])
    parser.add_argument("--window-defaults", action="store_true")
    args = parser.parse_args(argv[1:])
    errors = check(args.before, args.after, args.version, args.style, dict(args.edited), args.removed,
                   args.window_defaults)
    for line in errors:
        print(line)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""The library view's files as mutagen reads them.

    /usr/bin/python3 library_check.py values FILE...
        one JSON object a file: title, artist, album, track (a list's strings joined by
        "; "), year (the date's first four characters) and genre (by name), as the table lists them
    /usr/bin/python3 library_check.py compare BEFORE AFTER [--set KEY=VALUE]... [--cover PICTURE]
        every frame of AFTER as in BEFORE (both read as ID3v2.4, so that a tag the save moved
        from ID3v2.2 to ID3v2.3 compares frame by frame) but the keys set, which hold the
        value given, and the front cover, which holds PICTURE's bytes; the audio and the
        ID3v1 block unchanged

Prints what differs, one line each, and exits 1 when anything does.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))

import interop_support as support  # noqa: E402
import saved_check  # noqa: E402


def _first(tags, key):
    """The frame's strings, a list's joined by "; " as the table shows it."""
    frame = tags.get(key)
    return "; ".join(str(t) for t in frame.text) if frame is not None else ""


def values(path):
    from mutagen.id3 import ID3
    tags = ID3(path)  # ID3v2.4 view, the ID3v1 block merged in where the ID3v2 tag lacks a frame
    genre = tags.get("TCON")
    return {"title": _first(tags, "TIT2"), "artist": _first(tags, "TPE1"), "album": _first(tags, "TALB"),
            "track": _first(tags, "TRCK"), "year": _first(tags, "TDRC")[:4],
            "genre": genre.genres[0] if genre is not None and genre.genres else ""}


def _frames(path):
    from mutagen.id3 import ID3
    tags = ID3(path, load_v1=False)
    return {key: saved_check._values(frame, False) for key, frame in tags.items()}


def compare(before, after, sets, cover):
    errors = []
    old, new = _frames(before), _frames(after)
    if cover is not None:
        for frames in (old, new):
            for key in [k for k in frames if k.startswith("APIC") and frames[k].get("type") == 3]:
                if frames is new and frames[key]["data"] != support.read_bytes(cover):
                    errors.append(f"{key}: the front cover is not the picture set")
                del frames[key]
        if not any(k.startswith("APIC") for k in _frames(after) if _frames(after)[k].get("type") == 3):
            errors.append("no front cover")
    for key, value in sets.items():
        frame = new.pop(key, None)
        old.pop(key, None)
        if frame is None or frame.get("text") != [value]:
            errors.append(f"{key}: {frame} instead of {value!r}")
    for key in sorted(set(old) | set(new)):
        if old.get(key) != new.get(key):
            errors.append(f"{key}: {old.get(key)} became {new.get(key)}")
    a, b = support.read_bytes(before), support.read_bytes(after)
    if support.audio_region(a) != support.audio_region(b):
        errors.append("the audio changed")
    if (a[-128:-125] == b"TAG") != (b[-128:-125] == b"TAG") or (a[-128:-125] == b"TAG" and a[-128:] != b[-128:]):
        errors.append("the ID3v1 block changed")
    return errors


def main(argv):
    if argv[1:2] == ["values"]:
        print(json.dumps([values(p) for p in argv[2:]], ensure_ascii=False))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["compare"])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--set", action="append", default=[])
    parser.add_argument("--cover")
    args = parser.parse_args(argv[1:])
    sets = dict(item.split("=", 1) for item in args.set)
    errors = compare(args.before, args.after, sets, args.cover)
    for line in errors:
        print(line)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

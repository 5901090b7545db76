"""Compares a file before and after the window set or removed its front cover, as mutagen reads
both: every frame but the front cover is as it was (tests/interop/saved_check.py's
comparison, the audio and the raw layout included, the window's encoder and link allowed
where the file had none), and the pictures are the old ones with the front cover replaced in
its place, added behind them, or gone.

    /usr/bin/python3 cover_check.py BEFORE AFTER --version 3|4 --style NAME
        (--cover PICTURE --mime MIME | --removed)

Prints what differs, one line each, and exits 1 when anything does.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))

import interop_support as support  # noqa: E402
import real_styles  # noqa: E402
import saved_check  # noqa: E402

FRONT_COVER = 3


def _is_front(frame):
    return frame.FrameID == "APIC" and int(frame.type) == FRONT_COVER


def _pictures(tags):
    """(type, MIME type, description, bytes) of every picture, in the order they stand."""
    return [(int(f.type), f.mime.lower(), f.desc, f.data) for f in tags.values() if f.FrameID == "APIC"]


def _named(picture):
    kind, mime, desc, data = picture
    return f"(type {kind}, {mime}, {desc!r}, {len(data)} bytes)"


def check(before_path, after_path, version, style, cover=None, mime=None):
    """What differs, as lines; cover None means the front cover was removed."""
    errors = []
    before_bytes, after_bytes = support.read_bytes(before_path), support.read_bytes(after_path)
    saved_check._check_audio(before_bytes, after_bytes, errors)
    saved_check._check_raw(before_bytes, after_bytes, version, errors)

    in_version = saved_check._load(before_path, False).version[1]
    cross = in_version != version
    before = saved_check._load(before_path, cross)
    after = saved_check._load(after_path, cross)
    if after is None:
        return errors + ["the saved file holds no ID3v2 tag"]
    others_before = {k: f for k, f in before.items() if not _is_front(f)}
    others_after = {k: f for k, f in after.items() if not _is_front(f)}
    saved_check._compare_frames(others_before, others_after, version, {}, [], True,
                                real_styles.DROPPED_ON_ALTER.get(style, ()), cross,
                                version == 3 or in_version == 3, errors)

    old = _pictures(before)
    expected = [p for p in old if p[0] != FRONT_COVER]
    if cover is not None:
        new = (FRONT_COVER, mime, "", cover)
        fronts = [i for i, p in enumerate(old) if p[0] == FRONT_COVER]
        # In the place of the first front cover, or behind the other pictures.
        expected.insert(fronts[0] if fronts else len(expected), new)
    got = _pictures(after)
    if got != expected:
        errors.append("pictures: " + " ".join(map(_named, got)) + " instead of " + " ".join(map(_named, expected)))
    return errors


def main(argv):
    parser = argparse.ArgumentParser(description="Compares a file's tags before and after a new or removed cover.")
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--version", type=int, choices=(3, 4), required=True)
    parser.add_argument("--style")
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("--cover")
    what.add_argument("--removed", action="store_true")
    parser.add_argument("--mime")
    args = parser.parse_args(argv[1:])
    cover = support.read_bytes(args.cover) if args.cover else None
    errors = check(args.before, args.after, args.version, args.style, cover, args.mime)
    for line in errors:
        print(line)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""A library of N files in the tag styles people's libraries hold, for bench/library.sh.

    /usr/bin/python3 bench/make_library.py SEED.mp3 DIR N

The styles are the interop tests' own (tests/interop/real_styles.py: MusicBrainz Picard 2.4
and 2.3, iTunes 2.3 and 2.2, foobar2000, Mp3tag, Windows Media Player, eyeD3, id3v2 of
id3lib), and files with an ID3v1 block alone and untagged ones, taken in turn. Covers are
what real ones are to a reader: images of noise, so that neither their bytes nor a move of
them is cheap (zeros shifted are unchanged bytes), PNG and JPEG of 40 to 300 KB; one JPEG in
three carries 3 KB of colour profile in front of its frame header, as photographs and
covers saved by image editors do. Every file of one style and cover is a copy of one made
here. Prints one line: the files, their bytes, and how many hold a cover.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "interop"))

import real_styles  # noqa: E402
import tool_tags  # noqa: E402


def noise_png(side, seed):
    rng = random.Random(seed)
    rows = b"".join(b"\0" + rng.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def noise_jpeg(side, seed, scratch, profile=False):
    raw = os.path.join(scratch, f"noise{seed}.rgb")
    out = os.path.join(scratch, f"noise{seed}.jpg")
    with open(raw, "wb") as f:
        f.write(random.Random(seed).randbytes(side * side * 3))
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{side}x{side}",
                    "-i", raw, "-frames:v", "1", "-q:v", "4", out], check=True)
    with open(out, "rb") as f:
        data = f.read()
    if profile:
        # An APP2 segment of the size an sRGB ICC profile takes, behind SOI.
        body = b"ICC_PROFILE\0\x01\x01" + random.Random(seed + 1).randbytes(3000)
        data = data[:2] + b"\xff\xe2" + struct.pack(">H", len(body) + 2) + body + data[2:]
    return data


def v1_only(path):
    block = b"TAG" + b"ID3v1 Title".ljust(30, b"\0") + b"ID3v1 Artist".ljust(30, b"\0") + \
        b"ID3v1 Album".ljust(30, b"\0") + b"1999" + b"comment".ljust(28, b"\0") + b"\0\x07" + b"\x11"
    with open(path, "ab") as f:
        f.write(block)


def untagged(path):
    pass


# Style, and whether its writer leaves a cover (Picard a front PNG and a back JPEG, iTunes
# and Mp3tag a PNG, Windows Media Player a JPEG).
STYLES = [
    ("picard24", real_styles.picard24, True), ("picard23", real_styles.picard23, True),
    ("itunes23", real_styles.itunes23, True), ("itunes22", real_styles.itunes22, False),
    ("foobar24", real_styles.foobar24, False), ("mp3tag23", real_styles.mp3tag23, True),
    ("wmp23", real_styles.wmp23, True), ("eyed3_24", real_styles.eyed3_24, False),
    ("id3v2_tool", real_styles.id3v2_tool, False), ("v1_only", v1_only, False), ("untagged", untagged, False),
]


def seeds(seed_mp3, scratch):
    """{(style, variant): path}: each style once per cover variant (three: small, middling,
    large, the JPEG of one with a profile in front), a style without covers once."""
    made = []
    sides = ((120, 110), (220, 190), (320, 280))  # PNG side, JPEG side: about 40, 140, 300 KB
    for name, style, covered in STYLES:
        for variant, (png_side, jpeg_side) in enumerate(sides if covered else sides[:1]):
            seed = 1000 * len(made) + variant
            real_styles.FRONT = noise_png(png_side, seed)
            real_styles.BACK = noise_jpeg(jpeg_side, seed, scratch, profile=variant == 1)
            path = os.path.join(scratch, f"{name}-{variant}.mp3")
            shutil.copyfile(seed_mp3, path)
            style(path)
            made.append((path, covered))
    return made


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    seed_mp3, folder, count = argv[1], argv[2], int(argv[3])
    os.makedirs(folder, exist_ok=True)
    tool_tags.run  # the eyeD3 and id3v2 styles run those tools
    with tempfile.TemporaryDirectory(prefix="library.") as scratch:
        made = seeds(seed_mp3, scratch)
        total = covers = 0
        for i in range(count):
            path, covered = made[i % len(made)]
            target = os.path.join(folder, f"{i:05d}.mp3")
            shutil.copyfile(path, target)
            total += os.path.getsize(target)
            covers += covered
    print(f"{count} files, {total} bytes, {covers} with a cover")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env bash
# Makes the ID3v2 sample files in this folder with public taggers: mutagen (through the
# system's /usr/bin/python3) and eyeD3, each in versions 2.3 and 2.4, over a tenth of a
# second of silence that lame encodes. The outputs are committed; the tests read them and
# never need the tools. The module tests hold the values written here: change both.
#
#   mutagen_v24_utf8.mp3   UTF-8 text, a picture, descriptions with a line feed and a
#                          character outside the BMP, TDOR and TIPL
#   mutagen_v23_utf16.mp3  the same tag saved as v2.3: UTF-16, TYER/TDAT, TORY, IPLS
#   eyed3_v23_utf16.mp3    eyeD3 in v2.3 with UTF-16
#   eyed3_v24_utf8.mp3     eyeD3 in v2.4 with UTF-8
#   cover.png              the 1x1 picture every sample carries
set -euo pipefail
cd "$(dirname "$0")"
PY=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

head -c 8820 /dev/zero | lame --quiet -r -s 44.1 --bitwidth 16 -m m -b 32 - "$tmp/silence.mp3" 2>/dev/null

"$PY" - cover.png <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(b"\x00\xff\x80\x00")) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY

for v in 4 3; do
    out=$([ $v = 4 ] && echo mutagen_v24_utf8.mp3 || echo mutagen_v23_utf16.mp3)
    cp "$tmp/silence.mp3" "$out"
    "$PY" - "$out" "$v" <<'PY'
import sys
from mutagen.id3 import (ID3, APIC, COMM, TALB, TCON, TDOR, TDRC, TIPL, TIT2, TPE1, TRCK, TXXX, USLT, WOAR,
                         WXXX, PictureType)
path, version = sys.argv[1], int(sys.argv[2])
tag = ID3()
tag.add(TIT2(encoding=3, text="Καλημέρα κόσμε"))
tag.add(TPE1(encoding=3, text="Sigur Rós"))
tag.add(TALB(encoding=3, text="日本語のアルバム"))
tag.add(TDRC(encoding=3, text="2001-05-04"))
tag.add(TCON(encoding=3, text="Chiptune"))
tag.add(TRCK(encoding=3, text="3/12"))
tag.add(COMM(encoding=3, lang="eng", desc="note\nline \U0001F3B5", text="Comment \u2713"))
tag.add(TXXX(encoding=3, desc="mood \U0001F3B5", text="calm"))
tag.add(WXXX(encoding=3, desc="home\n\U0001F3E0", url="http://example.com/a"))
tag.add(WOAR(url="http://example.com/artist"))
tag.add(USLT(encoding=3, lang="eng", desc="", text="la la\nla"))
tag.add(TDOR(encoding=3, text="1999-01-02"))
tag.add(TIPL(encoding=3, people=[["producer", "Ülla"]]))
tag.add(APIC(encoding=3, mime="image/png", type=PictureType.COVER_FRONT, desc="cover", data=open("cover.png", "rb").read()))
if version == 3:
    tag.update_to_v23()  # v2.3 frames: TYER and TDAT for TDRC, TORY for TDOR, IPLS for TIPL
tag.save(path, v2_version=version, v23_sep="/", padding=lambda info: 64)
PY
done

mkdir -p "$tmp/home"
printf 'la la\nla' >"$tmp/lyrics.txt"
for v in 3 4; do
    out=$([ $v = 3 ] && echo eyed3_v23_utf16.mp3 || echo eyed3_v24_utf8.mp3)
    enc=$([ $v = 3 ] && echo utf16 || echo utf8)
    cp "$tmp/silence.mp3" "$out"
    HOME="$tmp/home" eyeD3 --no-config -Q --to-v2.$v --encoding $enc --max-padding 64 \
        -a "Сергей" -A "Альбом" -t "Песня" -n 7 -G "Chiptune" --recording-date 1999-05-04 \
        --composer "Чайковский" --orig-release-date 1990 \
        -c "Комментарий" --user-text-frame "key:значение" \
        --user-url-frame "home:http://example.com/" --url-frame "WOAR:http://example.com/artist" \
        --add-lyrics "$tmp/lyrics.txt" --add-image "cover.png:FRONT_COVER:обложка" "$out" >/dev/null
done
ls -l ./*.mp3 cover.png

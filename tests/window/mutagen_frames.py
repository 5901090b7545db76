"""The frames of a file's ID3v2 tag as mutagen reads them, in the order they stand, for the
window's frame list to be compared with: one JSON object a frame, with the key in the
module's convention (mutagen's HashKey; PRIV by its owner alone, WOAR, WCOM and POPM by
their identifier), the kind, and the values:

    text     the strings as stored, a list as several; the people of TIPL, TMCL and IPLS
             as role and name in turn
    url      the URL
    picture  {"type", "mime", "description", "data" (hex)}
    owner    the data in hex
    binary   nothing

    /usr/bin/python3 mutagen_frames.py FILE
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))

import interop_support as support  # noqa: E402


def key(frame):
    if frame.FrameID == "PRIV":
        return f"PRIV:{frame.owner}"
    if frame.FrameID in ("WOAR", "WCOM", "POPM"):
        return frame.FrameID
    return frame.HashKey


def described(frame):
    import mutagen.id3 as m
    if isinstance(frame, m.PairedTextFrame):
        return "text", [part for pair in frame.people for part in pair]
    if isinstance(frame, (m.TextFrame, m.COMM, m.USLT)):
        texts = [frame.text] if isinstance(frame, m.USLT) else [str(t) for t in frame.text]
        if frame.encoding == 0:
            # Single-byte text: mutagen reads ISO-8859-1, the module Windows-1252, as the
            # Windows taggers that wrote it meant.
            texts = [support.cp1252(t.encode("latin-1")) for t in texts]
        return "text", texts
    if isinstance(frame, m.UrlFrame):
        return "url", [frame.url]
    if isinstance(frame, m.APIC):
        return "picture", {"type": int(frame.type), "mime": frame.mime, "description": frame.desc,
                           "data": frame.data.hex()}
    if isinstance(frame, (m.UFID, m.PRIV)):
        return "owner", frame.data.hex()
    return "binary", None


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    from mutagen.id3 import ID3
    tags = ID3(argv[1], translate=False, load_v1=False)
    out = []
    for frame in tags.values():
        kind, values = described(frame)
        out.append({"key": key(frame), "kind": kind, "values": values})
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

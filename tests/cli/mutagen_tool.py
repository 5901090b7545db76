"""The tests' door into mutagen: tags a file the way taggers do, and reads a file back.

  mutagen_tool.py tag FILE VERSION   writes the frames of a JSON object on standard input
  mutagen_tool.py read FILE          prints the tag as a JSON object
"""
import json
import sys

from mutagen.id3 import ID3, ID3NoHeaderError, Frames, APIC, COMM, PRIV, TXXX, USLT, WXXX


def tag(path, version):
    wanted = json.load(sys.stdin)
    tags = ID3()
    for frame_id, text in wanted.get("text", {}).items():
        if frame_id == "COMM":
            tags.add(COMM(encoding=1, lang="eng", desc="", text=text))
        else:
            tags.add(Frames[frame_id](encoding=1 if version == 3 else 3, text=text))
    for desc, text in wanted.get("txxx", {}).items():
        tags.add(TXXX(encoding=1, desc=desc, text=text))
    for desc, text in wanted.get("comments", {}).items():
        tags.add(COMM(encoding=1, lang="eng", desc=desc, text=text))
    if wanted.get("lyrics"):
        tags.add(USLT(encoding=1, lang="eng", desc="", text=wanted["lyrics"]))
    if wanted.get("link"):
        tags.add(WXXX(encoding=0, desc="site", url=wanted["link"]))
    if wanted.get("picture"):
        tags.add(APIC(encoding=0, mime="image/png", type=3, desc="cover", data=b"\x89PNG" + bytes(300)))
    if wanted.get("priv"):
        tags.add(PRIV(owner="tavrin.example", data=bytes(range(40))))
    # v1=2 adds an ID3v1 block as Picard and iTunes leave it when asked for one.
    tags.save(path, v2_version=version, v1=2 if wanted.get("v1") else 0)


def read(path):
    try:
        tags = ID3(path, load_v1=False)  # the ID3v2 tag alone
    except ID3NoHeaderError:
        print(json.dumps(None))
        return
    text, others = {}, []
    for frame in tags.values():
        if frame.FrameID == "COMM":
            text["COMM"] = frame.text[0]
        elif frame.FrameID.startswith("T") and frame.FrameID != "TXXX":
            text[frame.FrameID] = str(frame.text[0])
        else:
            others.append(frame.HashKey)
    # Every frame as stored, without mutagen's move to 2.4 names: its key and its content.
    raw = {}
    for frame in ID3(path, load_v1=False, translate=False).values():
        raw[frame.HashKey] = str(frame) if not hasattr(frame, "data") else "%d bytes" % len(frame.data)
    print(json.dumps({"version": "2.%d" % tags.version[1], "text": text, "others": sorted(others), "raw": raw}))


if __name__ == "__main__":
    if sys.argv[1] == "tag":
        tag(sys.argv[2], int(sys.argv[3]))
    else:
        read(sys.argv[2])

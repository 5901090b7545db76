"""The frames of a file's ID3v2 tag as mutagen reads them, in the order they stand, for the
window's frame list to be compared with: one JSON object a frame, with the key in the
module's convention (mutagen's HashKey; PRIV by its owner alone, WOAR and WCOM by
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

# The key and the values as the interop tests hold the module's frames to mutagen's.
from test_frames import expected_value, module_key  # noqa: E402


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    from mutagen.id3 import ID3
    tags = ID3(argv[1], translate=False, load_v1=False)
    out = []
    for frame in tags.values():
        kind, values = expected_value(frame)
        out.append({"key": module_key(frame), "kind": kind, "values": values})
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

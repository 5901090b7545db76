"""What libmdlid3.so exports: the calls mdlID3.h declares, each marked MDLID3_API, and nothing
of the module's inner headers nor of the standard library's templates it instantiates."""
import os
import re
import subprocess
import unittest

ENV = os.environ
HEADER = os.path.join(ENV["SOURCE_DIR"], "mdlID3", "mdlID3.h")


def declared_calls():
    """The functions mdlID3.h declares: its lines at the left margin that name a call (the
    members of its records and the continued lines are indented), as (name, line)."""
    calls = []
    with open(HEADER) as f:
        for line in f:
            if not line[:1].isalpha() or line.startswith(("struct", "enum", "using", "inline", "namespace")):
                continue
            match = re.match(r"[\w:<>,\s\*&]*?\b(\w+)\(", line)
            if match:
                calls.append((match.group(1), line.rstrip()))
    return calls


def defined(args):
    """Defined global names, demangled: (kind letter, name up to its parameters)."""
    out = subprocess.run([ENV["NM"], "--defined-only", "-C", *args], capture_output=True, text=True, check=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1].isupper():
            names.append((parts[1], parts[2]))
    return names


def call_name(symbol):
    """mdlID3::GenreName[abi:cxx11](int) gives GenreName; a name outside mdlID3 gives None."""
    match = re.match(r"mdlID3::(\w+)(\[abi:\w+\])?\(", symbol)
    return match.group(1) if match else None


class Exports(unittest.TestCase):
    def test_every_call_of_the_header_is_marked_for_export(self):
        calls = declared_calls()
        self.assertIn("SaveDocument", [name for name, _ in calls])
        for name, line in calls:
            self.assertTrue(line.startswith("MDLID3_API "), line)

    def test_the_library_exports_the_calls_of_the_header_and_nothing_else(self):
        exported = defined(["-D", ENV["SHARED_MODULE"]])
        strangers = [symbol for _, symbol in exported if call_name(symbol) is None]
        self.assertEqual(strangers, [])
        self.assertEqual({call_name(symbol) for _, symbol in exported}, {name for name, _ in declared_calls()})
        self.assertEqual({kind for kind, _ in exported}, {"T"})  # functions only: no data, no type

    def test_no_inner_call_of_the_module_is_exported(self):
        public = {name for name, _ in declared_calls()}
        inner = {call_name(symbol) for kind, symbol in defined([ENV["STATIC_MODULE"]]) if kind == "T"} - public - {None}
        self.assertTrue(inner)  # the static form holds them, as the tests need
        exported = {call_name(symbol) for _, symbol in defined(["-D", ENV["SHARED_MODULE"]])}
        self.assertEqual(inner & exported, set())

    def test_the_soname_is_the_major_version(self):
        out = subprocess.run(["readelf", "-d", ENV["SHARED_MODULE"]], capture_output=True, text=True, check=True).stdout
        major = ENV["TAGGER_VERSION"].split(".")[0]
        self.assertIn(f"Library soname: [libmdlid3.so.{major}]", out)


if __name__ == "__main__":
    unittest.main()

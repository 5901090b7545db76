"""Import, copy, rename and previews with tavrin-tag over the library: set --from-json takes back
what show --json printed (untouched: not a byte changes; edited: the keys edited alone), copy
gives one file's keys to others, rename names files from their tags and tag-from-name takes
them back, and --dry-run on every command that writes says old and new and changes nothing.
"""

import base64
import json
import os
import re
import shutil
import unittest

from library import STYLES, LibraryCase, frames_of, id3v1_of, load, read_bytes


def entries(line):
    return {e["key"]: e for e in line["id3v2"]["keys"]}


class Import(LibraryCase):
    def test_an_untouched_export_changes_no_byte(self):
        files = [self.copy(s) for s in STYLES]
        odd = os.path.join(self.dir.encode(), b"\xe9t\xe9.mp3")
        shutil.copyfile(self.library["picard23"], odd)
        before = [read_bytes(f) for f in files] + [read_bytes(odd)]
        export = self.tag("show", "--json", *files, odd.decode("utf-8", "surrogateescape"), check=0).out_bytes
        listing = os.path.join(self.dir, "library.jsonl")
        with open(listing, "wb") as f:
            f.write(export)
        ran = self.tag("set", "--from-json", listing, check=0)
        self.assertEqual(ran.err, "")
        self.assertEqual([read_bytes(f) for f in files] + [read_bytes(odd)], before)

    def test_an_edited_export_changes_the_keys_edited_alone(self):
        cases = (
            ("picard24", {"TIT2": "Edited", "TPE1": ["One", "Two"], "TXXX:ASIN": None}, {"TIT2", "TPE1", "TXXX:ASIN"}),
            ("itunes23", {"COMM::eng": "Edited comment", "TCMP": None}, {"COMM::eng", "TCMP"}),
            ("dates23", {"TDAT": "2512"}, {"TDAT"}),
            ("foobar24", {"USLT::deu": "Neue\nZeilen", "TXXX:New one": "added"}, {"USLT::deu", "TXXX:New one"}),
        )
        for style, edits, changed in cases:
            with self.subTest(style=style):
                before = self.copy(style, "before.mp3")
                path = self.copy(style)
                [line] = self.show_json(path)
                keys = line["id3v2"]["keys"]
                for key, value in edits.items():
                    found = [e for e in keys if e["key"] == key]
                    if found:
                        found[0]["value"] = value
                    else:
                        keys.append({"key": key, "value": value})
                self.tag("set", "--from-json", "-", input=json.dumps(line).encode(), check=0)
                self.assert_only_changed(before, path, changed)
                now = entries(self.show_json(path)[0])
                for key, value in edits.items():
                    if value is None:
                        self.assertNotIn(key, now)
                    elif not (isinstance(value, list) and line["id3v2"]["version"] == "2.3"):
                        self.assertEqual(now[key]["value"], value, key)

    def test_a_bad_value_in_one_line_changes_no_file(self):
        files = [self.copy(s) for s in ("picard24", "itunes23")]
        before = [read_bytes(f) for f in files]
        lines = [self.show_json(f)[0] for f in files]
        entries(lines[0])["TIT2"]["value"] = "Would be fine"
        entries(lines[1])["TRCK"]["value"] = "four"
        ran = self.tag("set", "--from-json", "-", input="".join(json.dumps(l) + "\n" for l in lines).encode())
        self.assertEqual(ran.status, 2)  # as the same value on the command line
        self.assertIn(f"tavrin-tag: {files[1]}: TRCK: \"four\" is not a number", ran.err)
        self.assertIn("no file was changed", ran.err)
        self.assertEqual([read_bytes(f) for f in files], before)


class Copy(LibraryCase):
    def test_copy_gives_every_key_and_keeps_the_others(self):
        source, dest = self.copy("picard24", "source.mp3"), self.copy("foobar24")
        before = self.copy("foobar24", "before.mp3")
        self.tag("copy", source, dest, check=0)
        theirs, ours, old = entries(self.show_json(source)[0]), entries(self.show_json(dest)[0]), entries(self.show_json(before)[0])
        for key, entry in theirs.items():
            self.assertEqual(ours[key], entry, key)
        for key, entry in old.items():
            if key not in theirs:
                self.assertEqual(ours[key], entry, key)
        self.assertEqual(set(ours), set(theirs) | set(old))

    def test_copy_of_keys_named(self):
        source, dest = self.copy("picard24", "source.mp3"), self.copy("mp3tag23")
        before = self.copy("mp3tag23", "before.mp3")
        self.tag("copy", "--keys", "album,albumartist,musicbrainz_albumid,TXXX:MOOD", source, dest, check=0)
        # TXXX:MOOD is not in the source: the copy has none either.
        self.assert_only_changed(before, dest, {"TALB", "TPE2", "TXXX:MusicBrainz Album Id", "TXXX:MOOD"})
        tags = load(dest)
        self.assertEqual((tags["TALB"].text, tags["TPE2"].text), (["Album Ünïcode"], ["Album Artist"]))
        self.assertNotIn("TXXX:MOOD", tags)


class Names(LibraryCase):
    PATTERN = "%{albumartist|artist}/%{album}/%{track:02} %{title}"

    def test_rename_and_tag_from_name_round_trip(self):
        music = os.path.join(self.dir, "music")
        for style in ("picard24", "itunes23", "foobar24", "mp3tag23"):
            self.copy(style, f"music/{style}.mp3")
        # A name with a character file systems forbid.
        ac = self.copy("foobar24", "music/ac.mp3")
        self.tag("set", "artist=AC/DC", "title=Back: in *Black*?", "track=7", ac, check=0)
        kept = {os.path.basename(p): read_bytes(p) for p in (os.path.join(music, n) for n in os.listdir(music))}
        ran = self.tag("rename", self.PATTERN, music)
        made = sorted(os.path.relpath(os.path.join(d, f), music) for d, _, fs in os.walk(music) for f in fs)
        # foobar24 and mp3tag23 name one song alike: the second keeps its name, nothing is replaced.
        self.assertEqual(made, ["AC_DC/Das Album/07 Back_ in _Black__.mp3",
                                "Album Artist/Album Ünïcode/03 Song of the Picard Style.mp3",
                                "Die Band/Das Album/02 Zweisprachig.mp3",
                                "Various Artists/iTunes Album/04 iTunes Song.mp3", "mp3tag23.mp3"])
        self.assertEqual(ran.status, 1)
        self.assertRegex(ran.err, r"^tavrin-tag: .*/mp3tag23.mp3: not renamed: .*/Die Band/Das Album/02 Zweisprachig.mp3 exists\n$")
        self.assertEqual(sorted(kept.values()), sorted(read_bytes(os.path.join(music, m)) for m in made))

        # tag-from-name on files without tags, under the names rename made, gives the keys back.
        for m in made:
            if m.count("/") != 2:
                continue
            path = os.path.join(music, m)
            tags = load(path)
            with self.subTest(name=m):
                bare = os.path.join(self.dir, "bare", m)
                os.makedirs(os.path.dirname(bare), exist_ok=True)
                shutil.copyfile(path, bare)
                self.tag("remove", "--v2", bare, check=0)
                self.tag("tag-from-name", "%{albumartist}/%{album}/%{track} %{title}", bare, check=0)
                again = load(bare)
                album_artist = (tags["TPE2"] if "TPE2" in tags else tags["TPE1"]).text[0]
                self.assertEqual(again["TPE2"].text, [album_artist.replace("/", "_")])
                self.assertEqual(again["TALB"].text, tags["TALB"].text)
                self.assertEqual(int(again["TRCK"].text[0]), int(str(tags["TRCK"].text[0]).split("/")[0]))

    def test_tag_from_name_takes_dot_folders_by_their_real_names(self):
        album = os.path.join(self.dir, "The Artist", "Album Name")
        song = self.copy("foobar24", "The Artist/Album Name/Song.mp3")
        os.makedirs(os.path.join(self.dir, "The Artist", "Other"))
        cases = (("%{album}/%{title}", ".", album, {"TALB": "Album Name"}),
                 ("%{album}/%{title}", "Song.mp3", album, {"TALB": "Album Name"}),
                 ("%{artist}/%{album}/%{title}", "../Album Name/Song.mp3", os.path.join(self.dir, "The Artist", "Other"),
                  {"TPE1": "The Artist", "TALB": "Album Name"}))
        for pattern, operand, cwd, expected in cases:
            with self.subTest(pattern=pattern, operand=operand):
                self.tag("tag-from-name", pattern, operand, cwd=cwd, check=0)
                tags = load(song)
                self.assertEqual({k: tags[k].text for k in expected}, {k: [v] for k, v in expected.items()})
                self.assertEqual(tags["TIT2"].text, ["Song"])
                self.tag("set", "album=x", "artist=x", song, check=0)

    def test_rename_never_replaces_and_stays_within_the_tree(self):
        music = os.path.join(self.dir, "music")
        a, b = self.copy("foobar24", "music/a.mp3"), self.copy("foobar24", "music/b.mp3")
        ran = self.tag("rename", "%{title}", music)
        self.assertEqual(ran.status, 1)
        self.assertIn("exists", ran.err)
        self.assertEqual(sorted(os.listdir(music)), sorted(["Zweisprachig.mp3", os.path.basename(b)]))
        for pattern in ("../%{title}", "/tmp/%{title}", "%{title}/", "a//%{title}", "fixed"):
            with self.subTest(pattern=pattern):
                ran = self.tag("rename", pattern, music)
                self.assertEqual(ran.status, 2, ran.err)


class DryRun(LibraryCase):
    def test_every_writing_command_previews_and_changes_nothing(self):
        path = self.copy("picard24")
        source = self.copy("itunes23", "source.mp3")
        [line] = self.show_json(path)
        entries(line)["TIT2"]["value"] = "From JSON"
        cover = os.path.join(self.dir, "cover.jpg")
        import real_styles
        with open(cover, "wb") as f:
            f.write(real_styles.BACK)
        before = sorted(os.listdir(self.dir)), read_bytes(path)
        cases = (
            (["set", "--dry-run", "title=New", "artist=A", "artist=B", path], ['  TIT2: "Song of the Picard Style" -> "New"\n',
                                                                               '  TPE1: ["First Artist", "Second Artist"] -> ["A", "B"]\n']),
            (["set", "--dry-run", "--picture", cover, path], ["  APIC (front cover): image/png, "]),
            (["set", "--dry-run", "--from-json", "-"], ['  TIT2: "Song of the Picard Style" -> "From JSON"\n']),
            (["remove", "--dry-run", "--frame", "TXXX:ASIN", path], ['  TXXX:ASIN: "B000002UAL" -> (removed)\n']),
            (["remove", "--dry-run", "--v2", path], ["  ID3v2 tag: removed\n"]),
            (["copy", "--dry-run", "--keys", "title", source, path], ['  TIT2: "Song of the Picard Style" -> "iTunes Song"\n']),
            (["tag-from-name", "--dry-run", "%{title}", path], ['  TIT2: "Song of the Picard Style" -> "picard24"\n']),
            (["rename", "--dry-run", "%{title}", path], [f"{path} -> {self.dir}/Song of the Picard Style.mp3\n"]),
            (["set", "--dry-run", "--v2.3", "date=2001-02-03", path], ["  ID3v2.4 -> ID3v2.3\n", '  TYER: "2003" -> "2001"\n',
                                                                                '  TDAT: "1104" -> "0302"\n']),
        )
        for args, shown in cases:
            with self.subTest(args=args[:3]):
                ran = self.tag(*args, input=json.dumps(line).encode(), check=0)
                for s in shown:
                    self.assertIn(s, ran.out)
                self.assertEqual((sorted(os.listdir(self.dir)), read_bytes(path)), before)

    def test_a_preview_says_what_the_save_then_stores(self):
        # Each "KEY: old -> new" line, ID3v1's too, is what mutagen reads once the save is made.
        cases = (
            ("picard23", ["genre=Jazz", "artist=A", "artist=B"], {"TCON": "(8)Jazz", "TPE1": "A/B"}),
            ("picard24", ["genre=Jazz", "TXXX:ASIN="], {"TCON": "Jazz", "TXXX:ASIN": None}),
            ("picard24", ["--v2.3", "date=2001-02-03"], {"TYER": "2001", "TDAT": "0302"}),
            ("eyed3_23", ["album=X", "comment=Note"], {"TALB": "X", "ID3v1 Album": "X", "ID3v1 Comment": "Note"}),
        )
        line = re.compile(r"^  (.+?): (.*) -> (.*)$")
        for style, args, pinned in cases:
            with self.subTest(style=style, args=args):
                path = self.copy(style)
                shown = {}
                for text in self.tag("set", "--dry-run", *args, path, check=0).out.splitlines()[1:]:
                    if text.startswith("  ID3v2."):  # the version line
                        continue
                    m = line.match(text)
                    self.assertTrue(m, text)
                    shown[m[1]] = None if m[3] == "(removed)" else json.loads(m[3])
                self.assertEqual({k: shown.get(k, "not shown") for k in pinned}, pinned)
                self.tag("set", *args, path, check=0)
                stored = {k: [str(t) for t in f.text] for k, f in frames_of(path).items() if isinstance(getattr(f, "text", None), list)}
                stored.update({f"ID3v1 {k}": [v] for k, v in (id3v1_of(path) or {}).items()})
                for key, value in shown.items():
                    self.assertEqual(stored.get(key), None if value is None else [value] if isinstance(value, str) else value, key)


if __name__ == "__main__":
    unittest.main()

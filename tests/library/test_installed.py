"""The module installed into a prefix of the test's own, and a program of someone else's built
against it twice, by CMake's find_package and by pkg-config; each build runs on an MP3 file
lame made, and mutagen reads what it saved."""
import os
import shutil
import subprocess
import tempfile
import unittest
import wave

from mutagen.id3 import APIC, ID3, TIT2

ENV = os.environ
EXAMPLES = os.path.join(ENV["SOURCE_DIR"], "examples")
COVER = os.path.join(ENV["SOURCE_DIR"], "tests", "data", "cover.png")
VERSION = ENV["TAGGER_VERSION"]
MAJOR = VERSION.split(".")[0]


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, text=True, **kw)
    if done.returncode != 0:
        raise AssertionError(f"{args} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return done.stdout


class InstalledModule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="installed-module-")
        cls.prefix = os.path.join(cls.root, "prefix")
        # The two components of the module's packages, and nothing of the programs.
        for component in ("library", "development"):
            run([ENV["CMAKE"], "--install", ENV["BUILD_DIR"], "--prefix", cls.prefix, "--component", component])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=self.root)

    def libdir(self):
        return os.path.dirname(
            next(os.path.join(d, f) for d, _, fs in os.walk(self.prefix) for f in fs if f == "libmdlid3.so"))

    def song(self, title):
        """Half a second of silence by lame, with a title and a front cover set by mutagen."""
        wav, mp3 = os.path.join(self.dir, "in.wav"), os.path.join(self.dir, "song.mp3")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1), w.setsampwidth(2), w.setframerate(44100)
            w.writeframes(bytes(2 * 22050))
        run([ENV["LAME"], "--quiet", "-b", "64", wav, mp3])
        with open(COVER, "rb") as f:
            self.cover = f.read()
        tags = ID3()
        tags.add(TIT2(encoding=3, text=[title]))
        tags.add(APIC(encoding=3, mime="image/png", type=3, desc="", data=self.cover))
        tags.save(mp3, v2_version=3)
        return mp3

    def check_example(self, program):
        mp3 = self.song("Ünder the Bridge")
        out = run([program, mp3, "MusicBrainz Album Id", "0a1b2c3d"], env=dict(ENV, LC_ALL="C.UTF-8"))
        self.assertEqual(out, f"title: Ünder the Bridge\ncover: image/png, {len(self.cover)} bytes\n"
                              "set: TXXX:MusicBrainz Album Id\n")
        tags = ID3(mp3)
        self.assertEqual(tags.getall("TXXX:MusicBrainz Album Id")[0].text, ["0a1b2c3d"])
        self.assertEqual(tags.getall("TIT2")[0].text, ["Ünder the Bridge"])
        self.assertEqual(tags.getall("APIC")[0].data, self.cover)
        self.assertEqual(tags.version, (2, 3, 0))  # the tag's own version is kept

    def test_installs_the_library_its_header_and_the_files_that_find_them(self):
        lib = os.path.relpath(self.libdir(), self.prefix)
        # The targets of each configuration built stand in a file of their own; the packages'
        # copyright and change log are installed by builds that make packages.
        files = sorted(os.path.relpath(os.path.join(d, f), self.prefix)
                       for d, _, fs in os.walk(self.prefix) for f in fs if not f.startswith("mdlID3Targets-"))
        files = [f for f in files if not f.startswith("share/doc/")]
        self.assertEqual(files, sorted([
            "include/mdlID3/mdlID3.h", "include/mdlID3/mdlID3_export.h",
            f"{lib}/libmdlid3.so", f"{lib}/libmdlid3.so.{MAJOR}", f"{lib}/libmdlid3.so.{VERSION}",
            f"{lib}/cmake/mdlID3/mdlID3Config.cmake", f"{lib}/cmake/mdlID3/mdlID3ConfigVersion.cmake",
            f"{lib}/cmake/mdlID3/mdlID3Targets.cmake",
            f"{lib}/pkgconfig/mdlid3.pc"]))
        # The name the linker takes for -lmdlid3 leads to the SONAME.
        self.assertEqual(os.readlink(os.path.join(self.prefix, lib, "libmdlid3.so")), f"libmdlid3.so.{MAJOR}")
        self.assertTrue(os.path.islink(os.path.join(self.prefix, lib, "libmdlid3.so")))

    def test_example_built_with_find_package_sets_a_txxx_and_keeps_title_and_cover(self):
        build = os.path.join(self.dir, "build")
        run([ENV["CMAKE"], "-S", EXAMPLES, "-B", build, "-G", ENV["CMAKE_GENERATOR"],
             "-DCMAKE_MAKE_PROGRAM=" + ENV["CMAKE_MAKE_PROGRAM"], "-DCMAKE_CXX_COMPILER=" + ENV["CXX"],
             "-DCMAKE_PREFIX_PATH=" + self.prefix, "-DCMAKE_CXX_FLAGS=-Werror", "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"])
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            found = [line.split("=", 1)[1].strip() for line in f if line.startswith("mdlID3_DIR:")]
        self.assertEqual(found, [os.path.join(self.libdir(), "cmake", "mdlID3")])
        run([ENV["CMAKE"], "--build", build])
        self.check_example(os.path.join(build, "tag_example"))

    def test_example_built_with_pkg_config_sets_a_txxx_and_keeps_title_and_cover(self):
        env = dict(ENV, PKG_CONFIG_PATH=os.path.join(self.libdir(), "pkgconfig"))
        flags = run([ENV["PKG_CONFIG"], "--cflags", "--libs", "mdlid3"], env=env).split()
        libdir = run([ENV["PKG_CONFIG"], "--variable=libdir", "mdlid3"], env=env).strip()
        self.assertEqual(os.path.realpath(libdir), os.path.realpath(self.libdir()))
        program = os.path.join(self.dir, "tag_example")
        run([ENV["CXX"], "-std=c++20", "-Wall", "-Wextra", "-Werror", os.path.join(EXAMPLES, "tag_example.cpp"),
             *flags, "-Wl,-rpath," + libdir, "-o", program])
        self.check_example(program)


if __name__ == "__main__":
    unittest.main()

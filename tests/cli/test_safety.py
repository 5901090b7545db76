"""What tavrin-tag leaves alone and how it says so: files that are not MP3 audio and read-only
files (root included) refused by every command that writes, byte for byte; a run stopped by
SIGHUP, SIGQUIT, SIGTERM or a closed pipe leaves every file wholly old or wholly new and says
which were left; the messages and exit statuses of a wrong command line.
"""

import json
import os
import shutil
import signal
import struct
import subprocess
import tarfile
import time
import unittest

import real_styles
from library import LibraryCase, TAG, load, read_bytes


class NotWritten(LibraryCase):
    def make_others(self):
        """Files named .mp3 that are not MP3 audio: a PNG, a WAV, a FLAC, an empty file."""
        made = {}
        for name, args in (("image.mp3", ["-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", "-f", "image2", "-c:v", "png"]),
                           ("wave.mp3", ["-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "pcm_s16le", "-f", "wav"]),
                           ("lossless.mp3", ["-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "flac", "-f", "flac"])):
            path = os.path.join(self.dir, name)
            subprocess.run(["ffmpeg", "-v", "error", *args, path], check=True)
            made[name] = path
        made["empty.mp3"] = os.path.join(self.dir, "empty.mp3")
        open(made["empty.mp3"], "wb").close()
        made.update(self.make_containers())
        return made

    def make_containers(self):
        """Containers that hold MP3 frames as they are, named .mp3: a tar archive of a song,
        Core Audio, Matroska audio and video, RIFF/RMP3. A tag in front of one breaks it."""
        song = os.path.join(self.dir, "song.bin")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libmp3lame",
                        "-f", "mp3", song], check=True)
        made = {}
        for name, args in (("core.mp3", ["-i", song, "-c:a", "copy", "-f", "caf"]),
                           ("audio.mka.mp3", ["-i", song, "-c:a", "copy", "-f", "matroska"]),
                           ("video.mkv.mp3", ["-f", "lavfi", "-i", "color=red:s=16x16:d=0.3", "-i", song, "-c:v", "mpeg4",
                                              "-c:a", "copy", "-shortest", "-f", "matroska"])):
            made[name] = os.path.join(self.dir, name)
            subprocess.run(["ffmpeg", "-v", "error", *args, made[name]], check=True)
        made["songs.tar.mp3"] = os.path.join(self.dir, "songs.tar.mp3")
        with tarfile.open(made["songs.tar.mp3"], "w") as archive:
            archive.add(song, "song.mp3")
        # RIFF/RMP3: the MPEG stream in a data chunk, nothing else.
        stream = read_bytes(song)
        made["riff.mp3"] = os.path.join(self.dir, "riff.mp3")
        with open(made["riff.mp3"], "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 12 + len(stream)) + b"RMP3data" + struct.pack("<I", len(stream)) + stream)
        os.remove(song)
        return made

    def test_every_writing_command_refuses_files_that_are_not_mp3(self):
        others = self.make_others()
        source = self.copy("picard24")
        cover = os.path.join(self.dir, "cover.png")
        with open(cover, "wb") as f:
            f.write(real_styles.FRONT)
        commands = (["set", "title=x"], ["set", "--v1", "title=x"], ["set", "--picture", cover], ["remove", "--all"],
                    ["remove", "--frame", "TIT2"], ["copy", source], ["tag-from-name", "%{title}"])
        for name, path in others.items():
            before = read_bytes(path)
            for args in commands:
                with self.subTest(file=name, command=args[:2]):
                    ran = self.tag(*args, path)
                    self.assertEqual(ran.status, 1, ran.err)
                    self.assertRegex(ran.err, "^tavrin-tag: " + path + ": not MP3 audio, left alone: [a-z].+\n$")
                    self.assertEqual(read_bytes(path), before)
            listing = json.dumps({"file": path, "id3v2": {"version": "2.4", "keys": [{"key": "TIT2", "value": "x"}]}})
            ran = self.tag("set", "--from-json", "-", input=listing.encode())
            self.assertEqual(ran.status, 1, ran.err)
            self.assertIn("not MP3 audio, left alone", ran.err)
            self.assertEqual(read_bytes(path), before)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["cover.png", "picard24.mp3", *others]))

    def test_read_only_files_are_reported_as_root_too(self):
        path = self.copy("itunes23")
        os.chmod(path, 0o444)
        before = read_bytes(path)
        for args in (["set", "title=x"], ["remove", "--v2"], ["remove", "--frame", "COMM:iTunNORM:eng"]):
            with self.subTest(args=args):
                ran = self.tag(*args, path)
                self.assertEqual(ran.status, 1)
                self.assertIn(": the file is read-only (--force-writable writes it all the same)\n", ran.err)
                self.assertEqual(read_bytes(path), before)
        self.tag("set", "--force-writable", "title=Forced", path, check=0)
        self.assertEqual(load(path)["TIT2"].text, ["Forced"])


    def test_immutable_files_are_named_for_that(self):
        path = self.copy("itunes23")
        if subprocess.run(["chattr", "+i", path], capture_output=True).returncode != 0:
            self.skipTest("no immutable attribute on this file system, or not root")
        self.addCleanup(subprocess.run, ["chattr", "-i", path])
        before = read_bytes(path)
        for args in (["set", "title=x"], ["set", "--force-writable", "title=x"], ["remove", "--all"]):
            with self.subTest(args=args):
                ran = self.tag(*args, path)
                self.assertEqual(ran.status, 1)
                self.assertRegex(ran.err, f"^tavrin-tag: {path}: the .* could not be (written|removed): "
                                          r"the file is immutable \(chattr \+i\)\n$")
        self.assertEqual(read_bytes(path), before)

    def test_a_file_that_cannot_be_read_is_named_for_that(self):
        import pwd
        if os.geteuid() != 0:
            self.skipTest("needs root to run the program as another user")
        nobody = pwd.getpwnam("nobody")
        folder, program = self.shared_folder()
        path = os.path.join(folder, "itunes23.mp3")
        shutil.copyfile(self.library["itunes23"], path)
        os.chmod(path, 0o000)
        before = read_bytes(path)

        def as_nobody():
            os.setgroups([])
            os.setgid(nobody.pw_gid)
            os.setuid(nobody.pw_uid)

        for args in (["set", "title=x"], ["show"], ["remove", "--v1"]):
            with self.subTest(args=args):
                done = subprocess.run([program, *args, path], capture_output=True, cwd=folder, preexec_fn=as_nobody)
                self.assertEqual((done.returncode, done.stderr.decode()), (1, f"tavrin-tag: {path}: permission denied\n"))
        self.assertEqual(read_bytes(path), before)


class SharedFolder(LibraryCase):
    def test_rename_follows_no_link_another_member_planted(self):
        """A sticky folder members of a group share (3775): one member plants a link to a
        folder of his own under the name another member's rename will make; the rename
        refuses it by name and the song stays where its owner put it."""
        import pwd
        if os.geteuid() != 0:
            self.skipTest("needs root to plant the link as another user")
        other = pwd.getpwnam("nobody")
        os.chmod(self.dir, 0o755)
        shared, theirs = os.path.join(self.dir, "shared"), os.path.join(self.dir, "theirs")
        for folder, owner in ((shared, 0), (theirs, other.pw_uid)):
            os.mkdir(folder)
            os.chown(folder, owner, other.pw_gid)
        os.chmod(shared, 0o3775)
        song = self.copy("foobar24", "shared/song.mp3")
        self.tag("set", "artist=Band", "title=Song", song, check=0)
        before = read_bytes(song)

        def as_other():
            os.setgroups([])
            os.setgid(other.pw_gid)
            os.setuid(other.pw_uid)

        subprocess.run(["ln", "-s", theirs, os.path.join(shared, "Band")], check=True, preexec_fn=as_other)
        self.assertEqual(os.lstat(os.path.join(shared, "Band")).st_uid, other.pw_uid)
        ran = self.tag("rename", "%{artist}/%{title}", shared)
        self.assertEqual((ran.status, ran.err), (1, f"tavrin-tag: {song}: not renamed: {shared}/Band is a symbolic link, "
                                                    "which a rename never follows\n"))
        self.assertEqual(os.listdir(theirs), [])
        self.assertEqual(read_bytes(song), before)


class Stopped(LibraryCase):
    def many(self, count):
        model = self.copy("picard23", "model.mp3")
        old = read_bytes(model)
        self.tag("set", "title=Stopped", "artist=Someone", model, check=0)
        new = read_bytes(model)
        files = []
        for i in range(count):
            files.append(os.path.join(self.dir, f"f{1000 + i}.mp3"))
            with open(files[-1], "wb") as f:
                f.write(old)
        return files, old, new

    def test_signals_finish_the_files_in_hand_and_name_those_left(self):
        interrupted = 0
        for sig in (signal.SIGHUP, signal.SIGQUIT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                files, old, new = self.many(300)
                child = subprocess.Popen([TAG, "set", "-j", "2", "title=Stopped", "artist=Someone", "--files-from", "-"],
                                         stdin=subprocess.PIPE, stderr=subprocess.PIPE)
                child.stdin.write("".join(f + "\n" for f in files).encode())
                child.stdin.close()
                deadline = time.monotonic() + 20
                while read_bytes(files[0]) == old and time.monotonic() < deadline:
                    time.sleep(0.0002)
                child.send_signal(sig)
                err = child.stderr.read().decode()
                child.wait()
                done = [read_bytes(f) == new for f in files]
                for f, d in zip(files, done):
                    self.assertTrue(d or read_bytes(f) == old, f"{f} is neither old nor new")
                if all(done):
                    continue
                interrupted += 1
                self.assertEqual(child.returncode, -sig, err)
                left = done.index(False)
                self.assertEqual(done, [True] * left + [False] * (len(files) - left), "the files left are the last ones")
                self.assertIn(f"interrupted by {sig.name}: {len(files) - left} of 300 files were left as they were, "
                              f"from {files[left]} on\n", err)
                for f in files:
                    os.unlink(f)
        self.assertGreater(interrupted, 0, "every run was over before its signal: nothing was shown")

    def test_a_closed_pipe_stops_the_run_without_cutting_a_save(self):
        files, old, new = self.many(300)
        # Files that fail give lines on standard error, which goes to a pipe closed after the first.
        bad = os.path.join(self.dir, "bad.mp3")
        with open(bad, "wb") as f:
            f.write(b"x" * 4000)
        names = [n for f in files for n in (f, bad)]
        command = [TAG, "set", "-j", "4", "title=Stopped", "artist=Someone", "--files-from", "-"]
        reader = subprocess.Popen(["head", "-c", "1"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=reader.stdin, stderr=reader.stdin)
        reader.stdin.close()
        child.stdin.write("".join(n + "\n" for n in names).encode())
        child.stdin.close()
        child.wait(timeout=60)
        reader.wait()
        states = [read_bytes(f) for f in files]
        self.assertTrue(all(s in (old, new) for s in states), "a file is neither old nor new")
        self.assertIn(child.returncode, (-signal.SIGPIPE, 1))


class Messages(LibraryCase):
    def test_each_misuse_says_what_is_wrong_with_the_usage_and_a_hint(self):
        song = self.copy("itunes23")
        os.mkdir(os.path.join(self.dir, "empty"))
        os.makedirs(os.path.join(self.dir, "deep", "sub"))
        self.copy("itunes23", "deep/sub/song.mp3")
        cases = (
            (["frobnicate", song], 2, "tavrin-tag: unknown command 'frobnicate'; the commands are: show, set, remove, copy, "
                                      "rename, tag-from-name, extract-picture, convert\nUsage: tavrin-tag COMMAND [OPTIONS] FILE|DIR...\n"
                                      "Try 'tavrin-tag --help'.\n"),
            (["show", "-j", "0", song], 2, "tavrin-tag: -j: expected a number of jobs from 1 to 1024\n"
                                           "Usage: tavrin-tag show [--json] FILE|DIR...\nTry 'tavrin-tag show --help'.\n"),
            (["show", "-j", "1025", song], 2, "tavrin-tag: -j: expected a number of jobs from 1 to 1024\n"),
            (["show", "--files-from", self.dir], 2, f"tavrin-tag: the list of files cannot be read: {self.dir}: is a folder\n"),
            (["show", "empty"], 1, "tavrin-tag: no .mp3 files in empty (use -r to look in sub-folders)\n"),
            (["show", "deep"], 1, "tavrin-tag: no .mp3 files in deep (use -r to look in sub-folders)\n"),
            (["show", "-r", "empty"], 1, "tavrin-tag: no .mp3 files in empty or its sub-folders\n"),
            (["set", "title=x"], 2, "tavrin-tag: name at least one file or folder\n"),
            (["set", "bpm=fast", song], 2, "tavrin-tag: bpm: \"fast\" is not a whole number; no file was changed\n"),
        )
        for args, status, err in cases:
            with self.subTest(args=args):
                ran = self.tag(*args)
                self.assertEqual(ran.status, status, ran.err)
                self.assertTrue(ran.err.startswith(err), ran.err)
        ran = self.tag("show", "-r", "deep", check=0)
        self.assertIn("deep/sub/song.mp3\n", ran.out)


if __name__ == "__main__":
    unittest.main()

"""The module's reference: Doxygen over mdlID3.h, its plain comments read as documentation
(cmake/doc_comments.awk), into a folder of the test's own."""
import html
import os
import re
import shutil
import subprocess
import tempfile
import unittest

ENV = os.environ


def text_of(page):
    with open(page, encoding="utf-8") as f:
        return re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]+>", " ", f.read())))


class Reference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="reference-")
        with open(ENV["DOXYFILE"]) as f:
            config = f.read() + f"\nOUTPUT_DIRECTORY = {cls.out}\n"
        subprocess.run(["doxygen", "-"], input=config, text=True, check=True, capture_output=True, cwd=cls.out)
        cls.html = os.path.join(cls.out, "html")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def test_calls_carry_their_comments_and_no_export_mark(self):
        page = text_of(os.path.join(self.html, "namespacemdlID3.html"))
        for words in ("Reads the file into a document (one open)",
                      "True when a save would change the file.",
                      "Reads and saves under one open and one lock"):
            self.assertIn(words, page)
        self.assertNotIn("MDLID3_API", page)

    def test_a_comment_behind_a_member_documents_it_with_the_lines_under_it(self):
        page = text_of(os.path.join(self.html, "namespacemdlID3.html"))
        self.assertRegex(page, r"NotMpegAudio reading the audio: no MPEG audio frame was found; saving: the file is "
                               r"not MP3 audio and was left alone")
        record = text_of(os.path.join(self.html, "structmdlID3_1_1Report.html"))
        self.assertIn("the system's errno where there is one, else 0", record)

    def test_the_file_page_says_what_is_stable(self):
        page = text_of(os.path.join(self.html, "mdlID3_8h.html"))
        self.assertIn("The stable interface, kept through every release of one SONAME", page)


if __name__ == "__main__":
    unittest.main()

"""The image check against small trees: a named image that is in resources/
passes; one that is not fails with its file and line; names in comments and
names put together at run time are not resources and pass."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_images.py")


def write(top, rel, text):
    path = os.path.join(top, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class ImageCheckTest(unittest.TestCase):
    def run_on(self, source):
        top = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", top]))
        write(top, "resources/pub_back.png", "")
        write(top, "resources/ListView/TopBar_BG.png", "")
        write(top, "Classes/home/Home.cpp", source)
        return subprocess.run([sys.executable, SCRIPT, top], capture_output=True, text=True)

    def test_cases(self):
        cases = [
            # (source, passes, text the failure names)
            ('auto* a = ImageView::create("pub_back.png");\nauto* b = Sprite::create("ListView/TopBar_BG.png");\n',
             True, ""),
            ('auto* a = ImageView::create("pub_back.png");\nauto* b = Sprite::create("ListView/SwitchButton_BG.png");\n',
             False, "Classes/home/Home.cpp:2: ListView/SwitchButton_BG.png"),
            ('f("pub_back.png", "camera-hub-main-icon.png");\n', False, "Classes/home/Home.cpp:1: camera-hub-main-icon.png"),
            ('f("pub_back.png");  // once "old-icon.png"\n', True, ""),
            ('f("pub_back.png"); path = base + account + "_pub_" + id + ".png"; tmp = file + ".part.png";\n', True, ""),
            ('f("a // b", "pub_back.png"); g("gone.png");\n', False, "Classes/home/Home.cpp:1: gone.png"),
        ]
        for source, passes, named in cases:
            with self.subTest(source=source):
                result = self.run_on(source)
                self.assertEqual(result.returncode == 0, passes, result.stdout)
                self.assertIn(named, result.stdout)

    def test_a_tree_without_names_fails(self):
        # A scan that finds nothing has looked in the wrong place.
        self.assertNotEqual(self.run_on("int x = 0;\n").returncode, 0)

    def test_this_tree(self):
        result = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()

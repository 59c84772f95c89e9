"""The layer check against small trees: a downward include passes; an
upward, a sideways or a quietly guarded include fails with its file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")


def write(top, rel, text):
    path = os.path.join(top, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run_check(top):
    return subprocess.run([sys.executable, SCRIPT, top], capture_output=True, text=True)


class LayerCheckTest(unittest.TestCase):
    def tree(self, extra):
        top = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", top]))
        write(top, "engine/cocos2d.h", "#pragma once\n")
        write(top, "proj.linux/WinSock.h", '#pragma once\n#include "cocos2d.h"\n')
        write(top, "Classes/core/base/Lock.h", '#pragma once\n#include "WinSock.h"\n')
        write(top, "Classes/core/link/Link.h", '#pragma once\n#include "core/base/Lock.h"\n')
        write(top, "Classes/ui/Button.h", '#pragma once\n#include "core/link/Link.h"\n')
        write(top, "Classes/home/Home.h", '#pragma once\n#include "ui/Button.h"\n')
        write(top, "Classes/account/Login.h", '#pragma once\n#include "ui/Button.h"\n')
        write(top, "Classes/app/Shell.cpp", '#include "home/Home.h"\n#include "account/Login.h"\n')
        write(top, "proj.linux/main.cpp", '#include "app/Shell.cpp"\n')
        for rel, text in extra.items():
            write(top, rel, text)
        return top

    def test_downward_includes_pass(self):
        result = run_check(self.tree({}))
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_includes_against_the_direction_fail_with_file_and_line(self):
        cases = [
            ("core to the toolkit", "Classes/core/link/Link.cpp", '#include "core/link/Link.h"\n#include "ui/Button.h"\n',
             'Classes/core/link/Link.cpp:2: #include "ui/Button.h" goes upward from core/link to ui'),
            ("between screen rooms", "Classes/account/Login.cpp", '\n\n#include "home/Home.h"\n',
             'Classes/account/Login.cpp:3: #include "home/Home.h" goes sideways from account to home'),
            ("guarded include", "Classes/ui/Menu.cpp", '#if __has_include("account/Login.h")\n#endif\n',
             'Classes/ui/Menu.cpp:1: #include "account/Login.h" goes upward from ui to account'),
            ("platform to core", "proj.linux/Store.h", '#include "core/base/Lock.h"\n',
             'proj.linux/Store.h:1: #include "core/base/Lock.h" goes upward from platform to core/base'),
            ("engine to platform", "engine/Window.cpp", '#include "WinSock.h"\n',
             'engine/Window.cpp:1: #include "WinSock.h" goes upward from engine to platform'),
            ("base to a later core room", "Classes/core/base/Lock.cpp", '#include "core/link/Link.h"\n',
             'Classes/core/base/Lock.cpp:1: #include "core/link/Link.h" goes upward from core/base to core/link'),
        ]
        for name, rel, text, expected in cases:
            with self.subTest(name):
                result = run_check(self.tree({rel: text}))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)

    def test_a_room_without_a_place_is_reported(self):
        result = run_check(self.tree({"Classes/extras/Thing.h": "#pragma once\n"}))
        self.assertEqual(result.returncode, 1)
        self.assertIn("room 'extras' has no place", result.stdout)


if __name__ == "__main__":
    unittest.main()

"""The layer check against small trees: a downward include passes; an
upward, a sideways or a quietly guarded include fails with its file and line,
between rooms and between the sub-rooms of one room."""
import importlib.util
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
        # A room in sub-rooms: its top uses them; they use each other one way.
        write(top, "Classes/devicehost/stream/Buffers.h", '#pragma once\n#include "ui/Button.h"\n')
        write(top, "Classes/devicehost/audio/Mic.h", '#pragma once\n#include "devicehost/stream/Buffers.h"\n')
        write(top, "Classes/devicehost/capture/Camera.h",
              '#pragma once\n#include "devicehost/audio/Mic.h"\n#include "devicehost/stream/Buffers.h"\n')
        write(top, "Classes/devicehost/cloud/Upload.h", '#pragma once\n#include "core/link/Link.h"\n')
        # record uses audio only through capture: allowed all the same.
        write(top, "Classes/devicehost/record/Recorder.h",
              '#pragma once\n#include "devicehost/capture/Camera.h"\n#include "devicehost/audio/Mic.h"\n'
              '#include "devicehost/cloud/Upload.h"\n')
        write(top, "Classes/devicehost/Hub.h", '#pragma once\n#include "devicehost/record/Recorder.h"\n')
        # The toolkit's sub-rooms, each on the ones below it.
        write(top, "Classes/ui/base/Values.h", '#pragma once\n#include "core/link/Link.h"\n')
        write(top, "Classes/ui/texts/Texts.h", '#pragma once\n#include "ui/base/Values.h"\n')
        write(top, "Classes/ui/widgets/Bar.h", '#pragma once\n#include "ui/base/Values.h"\n')
        write(top, "Classes/ui/dialogs/Dialog.h",
              '#pragma once\n#include "ui/texts/Texts.h"\n#include "ui/widgets/Bar.h"\n')
        write(top, "Classes/ui/frame/Screen.h", '#pragma once\n#include "ui/dialogs/Dialog.h"\n')
        write(top, "Classes/ui/lists/Row.h", '#pragma once\n#include "ui/dialogs/Dialog.h"\n')
        write(top, "Classes/ui/dates/Calendar.h", '#pragma once\n#include "ui/texts/Texts.h"\n')
        # The events stand on the frame, the dates and the texts.
        write(top, "Classes/ui/events/DayList.h",
              '#pragma once\n#include "ui/frame/Screen.h"\n#include "ui/dates/Calendar.h"\n'
              '#include "ui/texts/Texts.h"\n')
        # Z-Wave: the store under the panels, the screens, the home buttons.
        write(top, "Classes/zwave/store/Store.h", '#pragma once\n#include "ui/dialogs/Dialog.h"\n')
        write(top, "Classes/zwave/models/Panel.h", '#pragma once\n#include "zwave/store/Store.h"\n')
        write(top, "Classes/zwave/screens/DeviceView.h", '#pragma once\n#include "zwave/models/Panel.h"\n')
        write(top, "Classes/zwave/icons/MainIcon.h",
              '#pragma once\n#include "zwave/screens/DeviceView.h"\n#include "zwave/store/Store.h"\n')
        write(top, "Classes/app/Shell.cpp",
              '#include "home/Home.h"\n#include "account/Login.h"\n#include "devicehost/Hub.h"\n'
              '#include "devicehost/stream/Buffers.h"\n#include "zwave/icons/MainIcon.h"\n'
              '#include "ui/events/DayList.h"\n')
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
            ("a sub-room to a higher one", "Classes/devicehost/stream/Buffers.cpp",
             '#include "devicehost/capture/Camera.h"\n',
             'Classes/devicehost/stream/Buffers.cpp:1: #include "devicehost/capture/Camera.h" goes upward '
             'from devicehost/stream to devicehost/capture'),
            ("a sub-room to its room's top", "Classes/devicehost/record/Recorder.cpp", '#include "devicehost/Hub.h"\n',
             'Classes/devicehost/record/Recorder.cpp:1: #include "devicehost/Hub.h" goes upward '
             'from devicehost/record to devicehost'),
            ("between unrelated sub-rooms", "Classes/devicehost/cloud/Upload.cpp",
             '#include "devicehost/audio/Mic.h"\n',
             'Classes/devicehost/cloud/Upload.cpp:1: #include "devicehost/audio/Mic.h" goes sideways '
             'from devicehost/cloud to devicehost/audio'),
            ("a screen room into a sub-room", "Classes/home/Home.cpp", '#include "devicehost/stream/Buffers.h"\n',
             'Classes/home/Home.cpp:1: #include "devicehost/stream/Buffers.h" goes sideways '
             'from home to devicehost/stream'),
            ("a sub-room to a screen room", "Classes/devicehost/capture/Camera.cpp", '#include "home/Home.h"\n',
             'Classes/devicehost/capture/Camera.cpp:1: #include "home/Home.h" goes sideways '
             'from devicehost/capture to home'),
            ("a widget to the dialogs", "Classes/ui/widgets/Bar.cpp", '#include "ui/dialogs/Dialog.h"\n',
             'Classes/ui/widgets/Bar.cpp:1: #include "ui/dialogs/Dialog.h" goes upward from ui/widgets to ui/dialogs'),
            ("the dialogs to the frame", "Classes/ui/dialogs/Dialog.cpp", '#include "ui/frame/Screen.h"\n',
             'Classes/ui/dialogs/Dialog.cpp:1: #include "ui/frame/Screen.h" goes upward from ui/dialogs to ui/frame'),
            ("the texts to the widgets", "Classes/ui/texts/Texts.cpp", '#include "ui/widgets/Bar.h"\n',
             'Classes/ui/texts/Texts.cpp:1: #include "ui/widgets/Bar.h" goes sideways from ui/texts to ui/widgets'),
            ("the frame to the lists", "Classes/ui/frame/Screen.cpp", '#include "ui/lists/Row.h"\n',
             'Classes/ui/frame/Screen.cpp:1: #include "ui/lists/Row.h" goes sideways from ui/frame to ui/lists'),
            ("the dates to the events", "Classes/ui/dates/Calendar.cpp", '#include "ui/events/DayList.h"\n',
             'Classes/ui/dates/Calendar.cpp:1: #include "ui/events/DayList.h" goes upward from ui/dates to ui/events'),
            ("the toolkit's base to its top", "Classes/ui/base/Values.cpp", '#include "ui/Button.h"\n',
             'Classes/ui/base/Values.cpp:1: #include "ui/Button.h" goes upward from ui/base to ui'),
            ("a toolkit sub-room to a screen room", "Classes/ui/lists/Row.cpp", '#include "zwave/store/Store.h"\n',
             'Classes/ui/lists/Row.cpp:1: #include "zwave/store/Store.h" goes upward from ui/lists to zwave/store'),
            ("the Z-Wave store to the panels", "Classes/zwave/store/Store.cpp", '#include "zwave/models/Panel.h"\n',
             'Classes/zwave/store/Store.cpp:1: #include "zwave/models/Panel.h" goes upward '
             'from zwave/store to zwave/models'),
            ("a Z-Wave screen to the home buttons", "Classes/zwave/screens/DeviceView.cpp",
             '#include "zwave/icons/MainIcon.h"\n',
             'Classes/zwave/screens/DeviceView.cpp:1: #include "zwave/icons/MainIcon.h" goes upward '
             'from zwave/screens to zwave/icons'),
            ("a Z-Wave sub-room to the device host", "Classes/zwave/models/Panel.cpp", '#include "devicehost/Hub.h"\n',
             'Classes/zwave/models/Panel.cpp:1: #include "devicehost/Hub.h" goes sideways from zwave/models to devicehost'),
        ]
        for name, rel, text, expected in cases:
            with self.subTest(name):
                result = run_check(self.tree({rel: text}))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)

    def test_a_room_without_a_place_is_reported(self):
        for rel, room in [("Classes/extras/Thing.h", "extras"), ("Classes/devicehost/misc/Thing.h", "devicehost/misc"),
                          ("Classes/ui/misc/Thing.h", "ui/misc"), ("Classes/zwave/misc/Thing.h", "zwave/misc")]:
            with self.subTest(room):
                result = run_check(self.tree({rel: "#pragma once\n"}))
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"room '{room}' has no place", result.stdout)

    def test_a_circle_among_the_declared_sub_rooms_fails(self):
        spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
        layers = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(layers)
        self.assertEqual(layers.circles(), [])
        layers.SUBROOMS = {"devicehost": {"stream": ["record"], "capture": ["stream"], "record": ["capture"]},
                           "player": {"live": ["decode"]}}
        problems = layers.circles()
        self.assertIn("sub-rooms of devicehost: stream reaches itself in a circle", problems)
        self.assertIn("sub-room player/live uses player/decode, which is not a sub-room", problems)
        # With such a table, both ways between two sub-rooms pass each other's
        # test, so the check of a tree fails on the table alone.
        top = self.tree({})
        self.assertIn("sub-rooms of devicehost: record reaches itself in a circle", layers.check(top))


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""scripts/check-includes on small trees: an include up the layers fails, an
include down and a listed exception pass, a member defined above its class's
layer passes only when listed, and the real tree is clean."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE, "scripts", "check-includes")


def run(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckIncludes(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, "cmake"))
        shutil.copy(os.path.join(SOURCE, "cmake", "layers.txt"), os.path.join(root, "cmake"))
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    def test_cases(self):
        cases = [
            ("down", {"engine/scene/A.cpp": '#include "engine/rendering/Renderer.h"\n'}, None),
            ("up", {"engine/rendering/A.cpp": '#include "engine/scene/Node.h"\n'},
             "engine/rendering/A.cpp:1: vane_rendering may not include engine/scene/Node.h"),
            ("sideways", {"engine/platform/linux/A.h": '#include "engine/audio/Sound.h"\n'}, "vane_platform"),
            ("exception", {"engine/foundation/Director.cpp": '#include "engine/scene/Scene.h"\n'}, None),
            ("exception is per file", {"engine/foundation/Other.cpp": '#include "engine/scene/Scene.h"\n'},
             "Other.cpp:1"),
            ("system header", {"engine/gl/A.cpp": "#include <vector>\n"}, None),
            ("defined above, listed",
             {"engine/rendering/Image.h": "class Image {\n public:\n  bool saveToFile();\n};\n",
              "engine/platform/linux/ImageLinux.cpp": "bool Image::saveToFile() { return true; }\n"}, None),
            ("defined above, not listed",
             {"engine/rendering/Image.h": "class Image {\n public:\n  bool load();\n};\n",
              "engine/platform/linux/ImageLinux.cpp": "bool Image::saveToFile() { return true; }\n"
                                                      "bool Image::load() { return true; }\n"},
             "engine/platform/linux/ImageLinux.cpp:2: Image::load is declared in another layer"),
            ("listed, no longer defined",
             {"engine/rendering/Image.h": "class Image {};\n",
              "engine/platform/linux/ImageLinux.cpp": "int unrelated() { return 0; }\n"},
             "Image::saveToFile is no longer defined in engine/platform/linux/ImageLinux.cpp"),
            ("defined in its own layer", {"engine/scene/Node.h": "class Node {\n  void f();\n};\n",
                                          "engine/scene/Node.cpp": "void Node::f() {}\n"}, None),
        ]
        for label, files, error in cases:
            with self.subTest(label):
                result = run(self.tree(files))
                if error is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(error, result.stderr)

    def test_the_source_tree_is_clean(self):
        result = run(SOURCE)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()

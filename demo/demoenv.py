"""What both demos set up before the test support is imported: the build tree they show (their
first argument, build/i686 by default), its runner, programs and support tools, and the demo's own
wine prefix, BUILD_DIR/demo-prefix."""
import os
import sys

BUILD_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/i686")
os.environ.setdefault("VEMO_BUILD_DIR", BUILD_DIR)
os.environ.setdefault("VEMO_WINE_RUN", os.path.join(BUILD_DIR, "wine-run.sh"))
os.environ.setdefault("VEMO_SUPPORT_DIR", os.path.join(BUILD_DIR, "tests", "support"))
os.environ.setdefault("VEMO_DIST_DIR", os.path.join(BUILD_DIR, "dist"))
os.environ.setdefault("VEMO_ARCH", "x86_64" if BUILD_DIR.rstrip("/").endswith("x86_64") else "i686")
os.environ["VEMO_WINEPREFIX"] = os.path.join(BUILD_DIR, "demo-prefix")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))


def step(text):
    print("-- " + text, flush=True)

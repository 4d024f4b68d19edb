import os
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))

import gui  # noqa: E402
import winenv  # noqa: E402


@pytest.fixture
def display():
    """An X display of the test's own, for its screenshots."""
    with gui.private_display() as value:
        yield value


@pytest.fixture(scope="session", autouse=True)
def own_prefix():
    """A scenario file that stops or starts the client's processes, or runs a program that allows
    one instance in the whole prefix, gets a prefix of its own (VEMO_OWN_PREFIX), made fresh for
    the run with one wine server for all of it: such files then run side by side."""
    if not os.environ.get("VEMO_OWN_PREFIX"):
        yield
        return
    winenv.run_helper("--fresh", timeout=600)
    winenv.run_helper("--serve", timeout=600)
    try:
        yield
    finally:
        subprocess.run([winenv.WINE_RUN, "--kill"], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

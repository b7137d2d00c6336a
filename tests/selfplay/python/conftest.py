import os
import subprocess
import sys
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPOSITORY / "training"))


@pytest.fixture(scope="session")
def selfplay():
    """The generator under test: CTest names the one it built."""
    path = os.environ.get("CURLING_SELFPLAY", str(REPOSITORY / "build" / "bin" / "curling-selfplay"))
    if not os.access(path, os.X_OK):
        pytest.fail("no curling-selfplay at %s (set CURLING_SELFPLAY)" % path)
    return path


@pytest.fixture
def generate_file(selfplay):
    def run(path, *args):
        subprocess.run([selfplay, "generate", "--out", str(path), *args], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path
    return run

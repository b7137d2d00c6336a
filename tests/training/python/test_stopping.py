import os
import signal
import subprocess
import sys
import time

from conftest import REPO


def _wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def test_a_stopped_run_stops_its_child_too(tmp_path):
    # A child left running would write into the files of the run that
    # resumes the stopped one.
    pid_file = tmp_path / "child.pid"
    script = (f"import sys; sys.path.insert(0, {os.path.join(REPO, 'training')!r})\n"
              "from curling_training import pipeline\n"
              "pipeline.stop_on_term()\n"
              "import subprocess\n"
              f"subprocess.run(['sh', '-c', 'echo $$ > {pid_file}.part && mv {pid_file}.part {pid_file}"
              " && exec sleep 60'], check=True)\n")
    run = subprocess.Popen([sys.executable, "-c", script])
    try:
        assert _wait_for(pid_file.exists, 60)
        child = int(pid_file.read_text())
        assert _alive(child)
        run.send_signal(signal.SIGTERM)
        assert run.wait(30) == 128 + signal.SIGTERM
        assert _wait_for(lambda: not _alive(child), 10)
    finally:
        run.kill()
        run.wait()

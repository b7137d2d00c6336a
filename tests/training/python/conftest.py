import os
import sys

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(REPO, "training"))


def program(name, env):
    return os.environ.get(env, os.path.join(REPO, "build", "bin", name))

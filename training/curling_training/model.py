"""Networks built only from what the description file can hold.

A network is a list of layers (convolution, max-pooling, ReLU, sigmoid, inner
product, softmax); `CurlingNet` runs it in PyTorch and returns the logits of
the final softmax, so that training can use log-softmax. When the first layer
is a convolution, `forward_factored` computes it from the parts that differ:
the stone planes once per position, the ring planes once per call, and the
nine uniform planes as a weighted sum of nine maps that depend only on the
weights. Its results equal `forward` on the full planes.
"""
import json

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

from . import encoder

INPUT_SHAPE = (15, encoder.ROWS, encoder.COLS)
MAX_LAYERS = 10
MAX_BUFFER = 200000

# The shipped architecture: convolution 4x4 stride 2 without border to
# 32 x 63 x 31, ReLU, 4x4 max-pooling to 32 x 15 x 7, inner products
# 3360 -> 20 -> 7. 75k weights. Without a border the uniform planes add one
# constant per plane, so the candidates start at the pooled 3360 values.
# Finer pooling (2x2 of 16 planes, 3x3 of 32) reached lower validation loss
# at the last shot but chose worse shots in the per-shot test.
DEFAULT_ARCH = [
    {"type": "conv", "out": 32, "k": 4, "s": 2, "p": 0},
    {"type": "relu"},
    {"type": "pool", "k": 4, "s": 4, "p": 0},
    {"type": "ip", "out": 20},
    {"type": "relu"},
    {"type": "ip", "out": 7},
    {"type": "softmax"},
]

# The last shot's network: 96 planes before the pooling and a 1x1
# convolution to 32 after it. The candidate reaches a network only as one
# constant per plane of the first convolution, so the number of those planes
# bounds how finely it can tell candidates apart; the 1x1 convolution mixes
# them per pooled cell. Eight times the work per candidate, which only the
# player pays (nothing searches with it while training). On the per-shot test
# it chose better last stones than the default architecture, than 64 planes
# with a 3x3 convolution after the pooling, and than wider inner products
# behind a 1x1 convolution to 8 planes (which reached lower validation loss).
LAST_ARCH = [
    {"type": "conv", "out": 96, "k": 4, "s": 2, "p": 0},
    {"type": "relu"},
    {"type": "pool", "k": 4, "s": 4, "p": 0},
    {"type": "conv", "out": 32, "k": 1, "s": 1, "p": 0},
    {"type": "relu"},
    {"type": "ip", "out": 20},
    {"type": "relu"},
    {"type": "ip", "out": 7},
    {"type": "softmax"},
]

# For fast tests of the pipeline, TINY_LAST_ARCH with the last shot's shape.
TINY_ARCH = [
    {"type": "conv", "out": 4, "k": 4, "s": 4, "p": 0},
    {"type": "relu"},
    {"type": "pool", "k": 2, "s": 2, "p": 0},
    {"type": "ip", "out": 7},
    {"type": "softmax"},
]
TINY_LAST_ARCH = [
    {"type": "conv", "out": 6, "k": 4, "s": 4, "p": 0},
    {"type": "relu"},
    {"type": "pool", "k": 2, "s": 2, "p": 0},
    {"type": "conv", "out": 2, "k": 1, "s": 1, "p": 0},
    {"type": "relu"},
    {"type": "ip", "out": 7},
    {"type": "softmax"},
]


def kernel(layer):
    """(height, width) of a window layer: "k" for both, or "kh" and "kw"."""
    return layer.get("kh", layer.get("k")), layer.get("kw", layer.get("k"))


def border(layer):
    """(height, width) of a window layer's border: "p" for both, or "ph" and "pw"."""
    return layer.get("ph", layer.get("p", 0)), layer.get("pw", layer.get("p", 0))


# Planes 3-5 hold the house rings, the only planes that vary over the sheet
# but for the stones.
RING_PLANES = slice(3, 6)


def core_of(layer):
    """The "core" of a first convolution: its planes other than the ring
    planes (3-5) have weights only in the central core x core taps, and the
    border is (kernel - core) / 2 on each side. Those taps read the input
    inside the grid at every output, so the uniform planes still add one
    constant per output plane; the ring planes see the whole wider window,
    which gives every output plane a fixed map over the sheet."""
    core = layer.get("core")
    if core is None:
        return None
    (kh, kw), (ph, pw) = kernel(layer), border(layer)
    if layer["type"] != "conv" or core < 1 or kh != core + 2 * ph or kw != core + 2 * pw:
        raise ValueError(f"a core of {core} needs a convolution of kernel core + 2 x border")
    return core


def core_mask(layer, planes):
    """(out, planes, kh, kw) mask of the weights a cored convolution may hold."""
    core, (kh, kw), (ph, pw) = core_of(layer), kernel(layer), border(layer)
    mask = torch.zeros(layer["out"], planes, kh, kw)
    mask[:, :, ph:ph + core, pw:pw + core] = 1
    mask[:, RING_PLANES] = 1
    return mask


def layer_shapes(arch):
    """(input shape, output shape) of every layer; checks the file's limits."""
    if len(arch) > MAX_LAYERS:
        raise ValueError(f"{len(arch)} layers, at most {MAX_LAYERS}")
    shape = INPUT_SHAPE
    shapes = []
    for i, layer in enumerate(arch):
        c, h, w = shape
        t = layer["type"]
        if t in ("conv", "pool"):
            (kh, kw), s, (ph, pw) = kernel(layer), layer["s"], border(layer)
            oh, ow = (h + 2 * ph - kh) // s + 1, (w + 2 * pw - kw) // s + 1
            if t == "pool" and (s * (oh - 1) > h + 2 * ph - 1 or s * (ow - 1) > w + 2 * pw - 1):
                raise ValueError(f"layer {i}: pooling window leaves the plane")
            out = (layer["out"] if t == "conv" else c, oh, ow)
        elif t == "ip":
            out = (layer["out"], 1, 1)
        elif t in ("relu", "sigmoid", "softmax"):
            out = shape
        else:
            raise ValueError(f"layer {i}: unknown type {t}")
        for size in (int(np.prod(shape)), int(np.prod(out))):
            if size > MAX_BUFFER:
                raise ValueError(f"layer {i} ({t}): {size} floats, at most {MAX_BUFFER}")
        shapes.append((shape, out))
        shape = out
    if arch[-1]["type"] != "softmax" or int(np.prod(shape)) != 7:
        raise ValueError("the last layer must be a softmax over seven outputs")
    return shapes


class CurlingNet(nn.Module):
    def __init__(self, arch=None):
        super().__init__()
        self.arch = [dict(layer) for layer in (arch or DEFAULT_ARCH)]
        self.shapes = layer_shapes(self.arch)
        self.params = nn.ModuleList()
        for layer, (shape, out) in zip(self.arch, self.shapes):
            if layer["type"] == "conv":
                self.params.append(nn.Conv2d(shape[0], out[0], kernel(layer), layer["s"], border(layer)))
            elif layer["type"] == "ip":
                self.params.append(nn.Linear(int(np.prod(shape)), out[0]))
            else:
                self.params.append(nn.Identity())
        self.register_buffer("rings", torch.from_numpy(encoder.ring_planes())[None])
        if self.arch[0]["type"] == "conv" and core_of(self.arch[0]) is not None:
            conv = self.params[0]
            self.register_buffer("core_mask", core_mask(self.arch[0], conv.weight.shape[1]))
            with torch.no_grad():
                conv.weight.mul_(self.core_mask)
            conv.weight.register_hook(lambda grad: grad * self.core_mask)

    def describe(self):
        return json.dumps(self.arch)

    def _run(self, x, start):
        """Layers from `start` on; the final softmax is left out (logits)."""
        for i in range(start, len(self.arch)):
            layer, mod = self.arch[i], self.params[i]
            t = layer["type"]
            if t == "conv":
                x = mod(x)
            elif t == "ip":
                x = mod(x.reshape(x.shape[0], -1))
            elif t == "relu":
                x = F.relu(x)
            elif t == "sigmoid":
                x = torch.sigmoid(x)
            elif t == "pool":
                x = F.max_pool2d(x, kernel(layer), layer["s"], border(layer))
            elif t == "softmax":
                if i != len(self.arch) - 1:
                    x = F.softmax(x.reshape(x.shape[0], -1), dim=1).reshape(x.shape)
        return x.reshape(x.shape[0], -1)

    def forward(self, planes):
        """Logits from full input planes (N, 15, 128, 64)."""
        return self._run(planes, 0)

    def first_layer_parts(self):
        """Per-call parts of the first convolution: ring and bias map (C, H, W)
        and the nine uniform-plane maps (9, C, H, W)."""
        conv = self.params[0]
        w = conv.weight
        rings = F.conv2d(self.rings, w[:, RING_PLANES], None, conv.stride, conv.padding)[0]
        ones = torch.ones((1, 1) + INPUT_SHAPE[1:], dtype=w.dtype, device=w.device)
        per_plane = w[:, 6:15].permute(1, 0, 2, 3).reshape(-1, 1, w.shape[2], w.shape[3])
        maps = F.conv2d(ones, per_plane, None, conv.stride, conv.padding)[0]
        maps = maps.reshape(9, w.shape[0], *maps.shape[1:])
        return rings + conv.bias[:, None, None], maps

    def stone_part(self, stone_planes):
        """First convolution over planes 0-2 alone: (P, 3, 128, 64) -> (P, C, H, W)."""
        conv = self.params[0]
        core = core_of(self.arch[0])
        if core is not None:
            ph, pw = border(self.arch[0])
            return F.conv2d(stone_planes, conv.weight[:, 0:3, ph:ph + core, pw:pw + core], None, conv.stride)
        return F.conv2d(stone_planes, conv.weight[:, 0:3], None, conv.stride, conv.padding)

    def forward_factored(self, stone_part, position_index, shot_values, parts=None):
        """Logits for candidates: `stone_part` from `stone_part()`, one entry per
        position; `position_index` (N,) picks each candidate's position;
        `shot_values` (N, 9) are its uniform-plane values."""
        assert self.arch[0]["type"] == "conv"
        fixed, maps = parts if parts is not None else self.first_layer_parts()
        if border(self.arch[0]) == (0, 0) or core_of(self.arch[0]) is not None:
            return self._forward_unpadded(stone_part + fixed, position_index, shot_values)
        x = stone_part[position_index] + fixed
        x = x + torch.einsum("np,pchw->nchw", shot_values, maps)
        return self._run(x, 1)

    def _forward_unpadded(self, per_position, position_index, shot_values):
        # Without a border every window of the first convolution sees the whole
        # kernel, so a uniform plane adds one constant per output channel. Max
        # pooling and ReLU commute with adding a constant, so a ReLU and an
        # unpadded pooling that follow are taken per position, before the
        # candidates are added: the candidates start at the pooled size.
        w = self.params[0].weight
        per_channel = shot_values @ w[:, 6:15].sum((2, 3)).t()  # (N, C)
        start = 1
        if (len(self.arch) > 2 and self.arch[1]["type"] == "relu" and self.arch[2]["type"] == "pool"
                and border(self.arch[2]) == (0, 0)):
            per_position = F.max_pool2d(per_position, kernel(self.arch[2]), self.arch[2]["s"])
            x = F.relu(per_position[position_index] + per_channel[:, :, None, None])
            start = 3
        else:
            x = per_position[position_index] + per_channel[:, :, None, None]
        return self._run(x, start)


def expected_points(probs):
    """Expected class value -3..+3 of output distributions (..., 7)."""
    w = torch.arange(-3, 4, dtype=probs.dtype, device=probs.device)
    return (probs * w).sum(-1)


def rating(probs, shot_num):
    """The search's rating: weighted outputs / 7, negated for odd shot numbers."""
    s = expected_points(probs) / 7.0
    return s if shot_num % 2 == 0 else -s

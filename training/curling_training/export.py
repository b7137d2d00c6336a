"""Writes a CurlingNet as a network description file and reads one back."""
import numpy as np
import torch

from .model import RING_PLANES, CurlingNet, border, kernel

_TAGS = {"conv": "[ConvolutionLayer]", "pool": "[PoolingLayer]", "ip": "[InnerProductLayer]",
         "relu": "[ReLULayer]", "sigmoid": "[SigmoidLayer]", "softmax": "[SoftmaxLayer]"}
_HEAD = ("num_input", "input_h", "input_w", "num_output", "output_h", "output_w",
         "kernel_h", "kernel_w", "stride", "pad_h", "pad_w")


def _number(x, decimals):
    """`x` rounded to `decimals` places, in its shortest text: no trailing
    zeros, no leading zero (the loader reads ".25")."""
    text = f"%.{decimals}f" % x
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    if text in ("", "-", "-0"):
        return "0"
    if text.startswith("0."):
        return text[1:]
    if text.startswith("-0."):
        return "-" + text[2:]
    return text


def _values(array, decimals):
    rows = np.asarray(array, dtype=np.float32).reshape(array.shape[0], -1)
    return "\n".join(" ".join(_number(x, decimals) for x in row) for row in rows) + "\n"


def rounded(net: CurlingNet, decimals):
    """A copy of `net` whose weights are what a file with `decimals` holds."""
    copy = CurlingNet(net.arch)
    copy.load_state_dict(net.state_dict())
    with torch.no_grad():
        for p in copy.parameters():
            a = p.detach().numpy().astype(np.float32)
            p.copy_(torch.from_numpy(np.array([float(_number(x, decimals)) for x in a.reshape(-1)],
                                              np.float32).reshape(a.shape)))
    return copy


def fewest_decimals(net: CurlingNet, planes, tolerance=1e-5, choices=(5, 6, 7, 8, 9)):
    """The fewest decimal places whose rounded weights keep every output on
    `planes` (N, 15, 128, 64) within `tolerance` of the network's."""
    x = torch.from_numpy(np.asarray(planes, np.float32))
    with torch.no_grad():
        ref = torch.softmax(net(x), 1)
        for d in choices:
            if (torch.softmax(rounded(net, d)(x), 1) - ref).abs().max().item() <= tolerance:
                return d
    return choices[-1]


def _sections(path):
    """A description file's layers: (tag, settings, numbers) in file order."""
    layers = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0].startswith("["):
                layers.append((words[0], {}, []))
            elif not layers:
                continue
            elif words[0][0].isalpha():
                if len(words) == 2 and words[1].lstrip("-").isdigit():
                    layers[-1][1][words[0]] = int(words[1])
            else:
                layers[-1][2].extend(float(w) for w in words)
    return layers


def arch_of_description(path):
    """The architecture (as in `model`) that a description file holds."""
    types = {tag: t for t, tag in _TAGS.items()}
    arch = []
    sections = _sections(path)
    for tag, settings, _ in sections:
        if tag not in types:
            raise ValueError(f"{path}: unknown layer {tag}")
        t = types[tag]
        try:
            if t in ("conv", "pool"):
                layer = {"type": t, "s": settings["stride"]}
                if settings["kernel_h"] == settings["kernel_w"]:
                    layer["k"] = settings["kernel_h"]
                else:
                    layer["kh"], layer["kw"] = settings["kernel_h"], settings["kernel_w"]
                if settings["pad_h"] == settings["pad_w"]:
                    layer["p"] = settings["pad_h"]
                else:
                    layer["ph"], layer["pw"] = settings["pad_h"], settings["pad_w"]
                if t == "conv":
                    layer["out"] = settings["num_output"]
            elif t == "ip":
                layer = {"type": t, "out": settings["num_output"]}
            else:
                layer = {"type": t}
        except KeyError as e:
            raise ValueError(f"{path}: {tag} lacks {e.args[0]}") from None
        arch.append(layer)
    if arch and arch[0]["type"] == "conv":
        core = _core_of_first(sections[0], arch[0])
        if core is not None:
            arch[0]["core"] = core
    return arch


def _core_of_first(section, layer):
    """The core (`model.core_of`) of a bordered square first convolution
    whose planes other than the ring planes are zero outside their central
    taps, else None."""
    (kh, kw), (ph, pw) = kernel(layer), border(layer)
    if ph == 0 or ph != pw or kh != kw or kh <= 2 * ph:
        return None
    numbers, planes = section[2], section[1].get("num_input", 0)
    count = layer["out"] * planes * kh * kw
    if len(numbers) < count:
        return None
    w = np.asarray(numbers[:count], np.float64).reshape(layer["out"], planes, kh, kw)
    core = kh - 2 * ph
    outside = np.ones((kh, kw), bool)
    outside[ph:ph + core, pw:pw + core] = False
    rings = range(planes)[RING_PLANES]
    others = [p for p in range(planes) if p not in rings]
    return core if not np.any(w[:, others][:, :, outside]) else None


def read_description(path, arch):
    """The CurlingNet of architecture `arch` whose weights a description file
    holds, to train on from a shipped network. Refuses a file whose layers or
    sizes are not those of `arch`."""
    net = CurlingNet(arch)
    layers = [(tag, numbers) for tag, _, numbers in _sections(path)]
    if [tag for tag, _ in layers] != [_TAGS[layer["type"]] for layer in net.arch]:
        raise ValueError(f"{path}: its layers are not those of the architecture")
    with torch.no_grad():
        for (tag, values), mod in zip(layers, net.params):
            params = [] if isinstance(mod, torch.nn.Identity) else [mod.weight, mod.bias]
            if len(values) != sum(p.numel() for p in params):
                raise ValueError(f"{path}: {tag} holds {len(values)} numbers, not {sum(p.numel() for p in params)}")
            at = 0
            for p in params:
                p.copy_(torch.tensor(values[at:at + p.numel()], dtype=torch.float32).reshape(p.shape))
                at += p.numel()
    return net


def decimals_of(path):
    """The most decimal places of any number in a description file: writing
    its weights again with as many gives the same numbers."""
    most = 0
    with open(path) as f:
        for line in f:
            words = line.split()
            if words and not words[0].startswith("[") and not words[0][0].isalpha():
                most = max([most] + [len(w.split("e")[0].partition(".")[2]) for w in words])
    return most


def write_description(net: CurlingNet, path, decimals=9):
    """Weights rounded to `decimals` places (see fewest_decimals)."""
    parts = []
    for layer, mod, (shape, out) in zip(net.arch, net.params, net.shapes):
        t = layer["type"]
        parts.append(_TAGS[t] + "\n")
        if t in ("conv", "pool"):
            if t == "pool":
                parts.append("pool 0\n")
            head = (shape[0], shape[1], shape[2], out[0], out[1], out[2],
                    *kernel(layer), layer["s"], *border(layer))
            parts.append("".join(f"{name} {value}\n" for name, value in zip(_HEAD, head)))
        elif t == "ip":
            parts.append(f"num_input {int(np.prod(shape))}\nnum_output {out[0]}\n")
        if t in ("conv", "ip"):
            with torch.no_grad():
                parts.append(_values(mod.weight.detach().cpu().numpy(), decimals))
                parts.append(_values(mod.bias.detach().cpu().numpy()[None], decimals))
    tmp = str(path) + ".part"
    with open(tmp, "w") as f:
        f.write("".join(parts))
    import os
    os.replace(tmp, path)

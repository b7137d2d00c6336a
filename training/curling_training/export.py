"""Writes a CurlingNet as a network description file and reads one back."""
import numpy as np
import torch

from .model import CurlingNet

_TAGS = {"conv": "[ConvolutionLayer]", "pool": "[PoolingLayer]", "ip": "[InnerProductLayer]",
         "relu": "[ReLULayer]", "sigmoid": "[SigmoidLayer]", "softmax": "[SoftmaxLayer]"}
_HEAD = ("num_input", "input_h", "input_w", "num_output", "output_h", "output_w",
         "kernel_h", "kernel_w", "stride", "pad_h", "pad_w")


def _values(array, digits):
    fmt = f"%.{digits}g"
    rows = np.asarray(array, dtype=np.float32).reshape(array.shape[0], -1)
    return "\n".join(" ".join(fmt % x for x in row) for row in rows) + "\n"


def write_description(net: CurlingNet, path, digits=7):
    """`digits` significant digits per weight; 7 keeps outputs within about 1e-6."""
    parts = []
    for layer, mod, (shape, out) in zip(net.arch, net.params, net.shapes):
        t = layer["type"]
        parts.append(_TAGS[t] + "\n")
        if t in ("conv", "pool"):
            if t == "pool":
                parts.append("pool 0\n")
            head = (shape[0], shape[1], shape[2], out[0], out[1], out[2],
                    layer["k"], layer["k"], layer["s"], layer["p"], layer["p"])
            parts.append("".join(f"{name} {value}\n" for name, value in zip(_HEAD, head)))
        elif t == "ip":
            parts.append(f"num_input {int(np.prod(shape))}\nnum_output {out[0]}\n")
        if t in ("conv", "ip"):
            with torch.no_grad():
                parts.append(_values(mod.weight.detach().cpu().numpy(), digits))
                parts.append(_values(mod.bias.detach().cpu().numpy()[None], digits))
    tmp = str(path) + ".part"
    with open(tmp, "w") as f:
        f.write("".join(parts))
    import os
    os.replace(tmp, path)

#!/usr/bin/env python3
"""Writes a LaMa-sized ONNX model with random weights, and the same weights for PyTorch.

The graph has the signature and structure of the published lama_fp32.onnx: inputs `image`
float32 [N,3,512,512] in 0..1 and `mask` float32 [N,1,512,512], output `output` float32
[N,3,512,512] in 0..255 (the prediction pasted into the photo under the mask, clamped), only
N dynamic, opset 17; the big-lama generator with its Fourier units built from constant Cos
matrices, MatMul and Einsum (no DFT operator), reflection padding, and the BNs that follow an
add kept as BatchNormalization nodes while those right after a conv are folded into it.

Weights are random (He init) with BN statistics calibrated on one photo-like input, so every
layer's activations stay bounded and the output is not saturated.

  make_lama_sized.py OUT_DIR   ->  OUT_DIR/lama_sized.onnx, OUT_DIR/lama_sized.npz
"""
import math
import os
import sys

import numpy as np
import onnx
import torch
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lama_sized_torch as lt  # noqa: E402

SIDE = 512
SEED = 20261220


def photo_like_inputs(seed, count=4, side=SIDE):
    """Photo-like pictures in 0..1 (smooth shading, hard-edged objects, fine texture) with a
    rectangular hole each: they stand in for photo crops when the BN statistics are taken."""
    g = torch.Generator().manual_seed(seed)

    def rand(*shape):
        return torch.rand(*shape, generator=g)

    images, masks = [], []
    for _ in range(count):
        image = torch.zeros(1, 3, side, side)
        for scale in (2, 8, 32):
            image += interpolate(rand(1, 3, scale, scale), side) / 3
        for _ in range(24):  # objects: flat colour with sharp edges
            x0, y0 = (rand(2) * side * 0.9).long().tolist()
            w, h = (rand(2) * side * 0.4 + 8).long().tolist()
            image[:, :, y0:y0 + h, x0:x0 + w] = rand(1, 3, 1, 1)
        image += (rand(1, 3, side, side) - 0.5) * 0.08  # sensor-like grain
        mask = torch.zeros(1, 1, side, side)
        x0, y0 = (rand(2) * side * 0.5).long().tolist()
        mask[:, :, y0:y0 + side // 3, x0:x0 + side // 4] = 1
        images.append(image.clamp(0, 1))
        masks.append(mask)
    return torch.cat(images), torch.cat(masks)


def interpolate(x, side):
    return torch.nn.functional.interpolate(x, size=(side, side), mode="bicubic",
                                           align_corners=False)


def random_network(seed):
    """The network with He-initialised convs and BN statistics taken from one input."""
    torch.manual_seed(seed)
    model = lt.LamaSized()
    for m in model.modules():
        if isinstance(m, (torch.nn.Conv2d, torch.nn.ConvTranspose2d)):
            torch.nn.init.kaiming_normal_(m.weight, mode="fan_in", nonlinearity="relu")
            if m.bias is not None:
                torch.nn.init.normal_(m.bias, 0.0, 0.05)
        elif isinstance(m, torch.nn.BatchNorm2d):
            torch.nn.init.normal_(m.weight, 1.0, 0.1)
            torch.nn.init.normal_(m.bias, 0.0, 0.1)
            m.momentum = 1.0  # one training-mode pass sets the running stats exactly
    image, mask = photo_like_inputs(seed)
    model.train()
    with torch.no_grad():
        x = torch.cat((image * (1 - mask), mask), dim=1)
        model.generator(x)
        model.eval()
        # Final conv: pre-sigmoid values about N(0, 1) per channel, so 0..255 is well used.
        out = model.generator(x)
        mean = out.mean(dim=(0, 2, 3))
        std = out.std(dim=(0, 2, 3))
        model.final.weight.data /= std.view(3, 1, 1, 1)
        model.final.bias.data = (model.final.bias.data - mean) / std
        for m in model.conv_bns():
            m.fuse()
    return model


class GraphBuilder:
    def __init__(self, state):
        self.state = state  # name -> numpy array (the fused state dict)
        self.nodes = []
        self.inits = {}
        self.count = 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, hint, array):
        n = self.name(hint)
        self.inits[n] = numpy_helper.from_array(np.asarray(array), n)
        return n

    def weight(self, key):
        if key not in self.inits:
            self.inits[key] = numpy_helper.from_array(self.state[key].astype(np.float32), key)
        return key

    def op(self, op_type, inputs, hint=None, **attrs):
        out = self.name(hint or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], name=out, **attrs))
        return out

    def pad(self, x, p):
        pads = self.const("pads", np.array([0, 0, p, p, 0, 0, p, p], dtype=np.int64))
        return self.op("Pad", [x, pads], mode="reflect")

    def conv(self, x, prefix, stride=1, bias=False):
        w = self.weight(prefix + ".weight")
        inputs = [x, w] + ([self.weight(prefix + ".bias")] if bias else [])
        k = self.state[prefix + ".weight"].shape[2]
        return self.op("Conv", inputs, kernel_shape=[k, k], strides=[stride, stride])

    def conv_bn(self, x, prefix, stride=1, pad=0):
        """A ConvBN of the torch model, its BN already folded (conv with bias)."""
        if pad:
            x = self.pad(x, pad)
        return self.conv(x, prefix + ".conv", stride=stride, bias=True)

    def bn(self, x, prefix):
        p = [self.weight(prefix + s) for s in
             (".weight", ".bias", ".running_mean", ".running_var")]
        return self.op("BatchNormalization", [x] + p, epsilon=1e-5)

    def relu(self, x):
        return self.op("Relu", [x])

    def add(self, a, b):
        return self.op("Add", [a, b])

    def mul(self, a, b):
        return self.op("Mul", [a, b])

    # --- Fourier unit: orthonormal 2-D real FFT as products with Cos matrices ---------
    def dft_matrices(self, h, w):
        """Per unit, as in the export: Cos nodes on constant angles (folded at load)."""
        wk = w // 2 + 1
        two_pi = 2.0 * math.pi
        # integer products taken modulo the length first keep float32 angles exact
        ang_w = (np.outer(np.arange(w), np.arange(wk)) % w) * two_pi / w
        ang_h = (np.outer(np.arange(h), np.arange(h)) % h) * two_pi / h
        sw, sh = 1.0 / math.sqrt(w), 1.0 / math.sqrt(h)
        shift = self.const("half_pi", np.array(math.pi / 2, dtype=np.float32))
        theta_w = self.const("theta_w", ang_w.astype(np.float32))          # [w, wk]
        theta_h = self.const("theta_h", ang_h.astype(np.float32))          # [h, h]
        cos_w = self.op("Cos", [theta_w])
        # -sin = cos(t + pi/2); sin = cos(t - pi/2)
        nsin_w = self.op("Cos", [self.add(theta_w, shift)])
        cos_h = self.op("Cos", [theta_h])
        sin_h = self.op("Cos", [self.op("Sub", [theta_h, shift])])
        cos_wi = self.op("Transpose", [cos_w])       # [wk, w]
        nsin_wi = self.op("Transpose", [nsin_w])
        # inverse along W: bins 1..w/2-1 count twice (Hermitian symmetry)
        twice = np.full((wk, 1), 2.0)
        twice[0, 0] = 1.0
        twice[-1, 0] = 1.0
        m = {
            "fw_re": self.mul(cos_w, self.const("s", np.float32(sw))),
            "fw_im": self.mul(nsin_w, self.const("s", np.float32(sw))),
            "h_cos": self.mul(cos_h, self.const("s", np.float32(sh))),
            "h_sin": self.mul(sin_h, self.const("s", np.float32(sh))),
            "iw_re": self.mul(cos_wi, self.const("s", (twice * sw).astype(np.float32))),
            "iw_im": self.mul(nsin_wi, self.const("s", (twice * sw).astype(np.float32))),
        }
        m["h_nsin"] = self.op("Neg", [m["h_sin"]])
        return m

    def fourier_unit(self, x, prefix, c, h, w):
        wk = w // 2 + 1
        m = self.dft_matrices(h, w)
        # forward along W (real -> 33 complex bins): x @ [w, wk]
        re = self.op("MatMul", [x, m["fw_re"]])
        im = self.op("MatMul", [x, m["fw_im"]])
        # forward along H (complex, e^{-i t}): [k,h] x [n,c,h,w]
        hh = "kh,nchw->nckw"
        yr = self.add(self.op("Einsum", [m["h_cos"], re], equation=hh),
                      self.op("Einsum", [m["h_sin"], im], equation=hh))
        yi = self.add(self.op("Einsum", [m["h_cos"], im], equation=hh),
                      self.op("Einsum", [m["h_nsin"], re], equation=hh))
        # real and imaginary parts stacked per channel: [n, c, 2, h, wk] -> [n, 2c, h, wk]
        ax2 = self.const("axes", np.array([2], dtype=np.int64))
        f = self.op("Concat", [self.op("Unsqueeze", [yr, ax2]),
                               self.op("Unsqueeze", [yi, ax2])], axis=2)
        f = self.op("Reshape", [f, self.const("shape", np.array([0, 2 * c, h, wk], np.int64))])
        f = self.relu(self.conv_bn(f, prefix + ".conv"))
        f = self.op("Reshape", [f, self.const("shape", np.array([0, c, 2, h, wk], np.int64))])
        fr = self.op("Gather", [f, self.const("idx", np.array(0, np.int64))], axis=2)
        fi = self.op("Gather", [f, self.const("idx", np.array(1, np.int64))], axis=2)
        # inverse along H (complex, e^{+i t}): matrix [k,h] from the left
        zr = self.add(self.op("Einsum", [m["h_cos"], fr], equation=hh),
                      self.op("Einsum", [m["h_nsin"], fi], equation=hh))
        zi = self.add(self.op("MatMul", [m["h_cos"], fi]),
                      self.op("MatMul", [m["h_sin"], fr]))
        # inverse along W (33 complex bins -> w real): [n,c,h,wk] @ [wk, w]
        return self.add(self.op("MatMul", [zr, m["iw_re"]]),
                        self.op("MatMul", [zi, m["iw_im"]]))

    def spectral(self, x, prefix, c, h, w):
        y = self.relu(self.conv_bn(x, prefix + ".conv1"))
        fu = self.fourier_unit(y, prefix + ".fu", c // 2, h, w)
        return self.conv(self.add(y, fu), prefix + ".conv2")

    def ffc_layer(self, xl, xg, prefix, cg, h, w):
        pl, pg = self.pad(xl, 1), self.pad(xg, 1)
        ol = self.add(self.conv(pl, prefix + ".l2l"), self.conv(pg, prefix + ".g2l"))
        og = self.add(self.conv(pl, prefix + ".l2g"), self.spectral(xg, prefix + ".g2g", cg, h, w))
        return (self.relu(self.bn(ol, prefix + ".bn_l")),
                self.relu(self.bn(og, prefix + ".bn_g")))

    def up(self, x, prefix):
        w = self.weight(prefix + ".conv.weight")
        b = self.weight(prefix + ".conv.bias")
        y = self.op("ConvTranspose", [x, w, b], kernel_shape=[3, 3], strides=[2, 2],
                    pads=[1, 1, 1, 1], output_padding=[1, 1])
        return self.relu(self.bn(y, prefix + ".bn"))

    def build(self):
        c = lt.NGF
        cg = int(8 * c * lt.GLOBAL_RATIO)
        h = w = SIDE // 8
        one = self.const("one", np.float32(1.0))
        inv_mask = self.op("Sub", [one, "mask"])
        x = self.op("Concat", [self.mul("image", inv_mask), "mask"], axis=1)
        x = self.relu(self.conv_bn(x, "stem", pad=3))
        x = self.relu(self.conv_bn(x, "down1", stride=2, pad=1))
        x = self.relu(self.conv_bn(x, "down2", stride=2, pad=1))
        xl = self.relu(self.conv_bn(x, "down3_l", stride=2, pad=1))
        xg = self.relu(self.conv_bn(x, "down3_g", stride=2, pad=1))
        for i in range(lt.BLOCKS):
            p = f"blocks.{i}"
            yl, yg = self.ffc_layer(xl, xg, p + ".ffc1", cg, h, w)
            yl, yg = self.ffc_layer(yl, yg, p + ".ffc2", cg, h, w)
            xl, xg = self.add(xl, yl), self.add(xg, yg)
        x = self.op("Concat", [xl, xg], axis=1)
        x = self.up(self.up(self.up(x, "up1"), "up2"), "up3")
        x = self.conv(self.pad(x, 3), "final", bias=True)
        pred = self.mul(self.op("Sigmoid", [x]), self.const("k255", np.float32(255.0)))
        kept = self.mul(self.mul("image", self.const("k255", np.float32(255.0))), inv_mask)
        pasted = self.add(self.mul("mask", pred), kept)
        lo = self.const("lo", np.float32(0.0))
        hi = self.const("hi", np.float32(255.0))
        self.nodes.append(helper.make_node("Clip", [pasted, lo, hi], ["output"], name="clip"))

        def io(name, ch):
            return helper.make_tensor_value_info(name, TensorProto.FLOAT, ["N", ch, SIDE, SIDE])

        graph = helper.make_graph(self.nodes, "lama_sized", [io("image", 3), io("mask", 1)],
                                  [io("output", 3)], initializer=list(self.inits.values()))
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)],
                                  producer_name="skivo-bench")
        model.ir_version = 8
        return model


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_lama_sized.py OUT_DIR")
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    torch.set_num_threads(os.cpu_count() or 1)
    model = random_network(SEED)
    state = {k: v.detach().numpy().copy() for k, v in model.state_dict().items()}
    npz_tmp = os.path.join(out_dir, "lama_sized.npz.partial")
    with open(npz_tmp, "wb") as f:
        np.savez(f, **state)
    onnx_model = GraphBuilder(state).build()
    onnx.checker.check_model(onnx_model)
    tmp = os.path.join(out_dir, "lama_sized.onnx.partial")
    onnx.save(onnx_model, tmp)
    os.replace(npz_tmp, os.path.join(out_dir, "lama_sized.npz"))
    os.replace(tmp, os.path.join(out_dir, "lama_sized.onnx"))
    params = sum(v.size for k, v in state.items() if not k.endswith("num_batches_tracked"))
    ops = {}
    for n in onnx_model.graph.node:
        ops[n.op_type] = ops.get(n.op_type, 0) + 1
    print(f"make_lama_sized: {params / 1e6:.1f} M parameters, "
          f"{os.path.getsize(os.path.join(out_dir, 'lama_sized.onnx')) / 1e6:.0f} MB; ops "
          + ", ".join(f"{k} {ops[k]}" for k in sorted(ops)))


if __name__ == "__main__":
    main()

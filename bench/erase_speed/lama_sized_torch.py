"""The LaMa-sized generator in PyTorch: the big-lama structure with random weights.

Parameter names are the keys of the weights file (npz) and the initializer names of the ONNX
graph that make_lama_sized.py writes, so both networks run on the very same numbers.
"""
import torch
import torch.nn as nn
import torch.nn.functional as F

NGF = 64
BLOCKS = 18
GLOBAL_RATIO = 0.75


class ConvBN(nn.Module):
    """Reflection pad, conv, then BatchNorm; fuse() folds the BN into the conv, as the
    published export does wherever a BN directly follows a conv."""

    def __init__(self, cin, cout, k, stride=1, pad=0):
        super().__init__()
        self.pad = pad
        self.conv = nn.Conv2d(cin, cout, k, stride=stride, bias=False)
        self.bn = nn.BatchNorm2d(cout)

    def forward(self, x):
        if self.pad:
            x = F.pad(x, [self.pad] * 4, mode="reflect")
        return self.bn(self.conv(x))

    def fuse(self):
        self.conv = torch.nn.utils.fusion.fuse_conv_bn_eval(self.conv, self.bn)
        self.bn = nn.Identity()

    def unfused_to_fused_shape(self):
        """Same structure as after fuse(), for loading fused weights."""
        self.conv = nn.Conv2d(self.conv.in_channels, self.conv.out_channels,
                              self.conv.kernel_size, stride=self.conv.stride, bias=True)
        self.bn = nn.Identity()


class FourierUnit(nn.Module):
    def __init__(self, channels):
        super().__init__()
        self.conv = ConvBN(2 * channels, 2 * channels, 1)

    def forward(self, x):
        n, c, h, w = x.shape
        f = torch.fft.rfftn(x, dim=(-2, -1), norm="ortho")
        f = torch.stack((f.real, f.imag), dim=2).reshape(n, 2 * c, h, w // 2 + 1)
        f = F.relu(self.conv(f))
        f = f.reshape(n, c, 2, h, w // 2 + 1)
        f = torch.complex(f[:, :, 0], f[:, :, 1])
        return torch.fft.irfftn(f, s=(h, w), dim=(-2, -1), norm="ortho")


class SpectralTransform(nn.Module):
    def __init__(self, cin, cout):
        super().__init__()
        self.conv1 = ConvBN(cin, cout // 2, 1)
        self.fu = FourierUnit(cout // 2)
        self.conv2 = nn.Conv2d(cout // 2, cout, 1, bias=False)

    def forward(self, x):
        x = F.relu(self.conv1(x))
        return self.conv2(x + self.fu(x))


class FFCLayer(nn.Module):
    """One FFC layer of a residual block: four paths between the local and global parts,
    each part followed by BN + ReLU (these BNs follow an add and stay in the graph)."""

    def __init__(self, cl, cg):
        super().__init__()
        self.l2l = nn.Conv2d(cl, cl, 3, bias=False)
        self.l2g = nn.Conv2d(cl, cg, 3, bias=False)
        self.g2l = nn.Conv2d(cg, cl, 3, bias=False)
        self.g2g = SpectralTransform(cg, cg)
        self.bn_l = nn.BatchNorm2d(cl)
        self.bn_g = nn.BatchNorm2d(cg)

    def forward(self, xl, xg):
        pl = F.pad(xl, [1] * 4, mode="reflect")
        pg = F.pad(xg, [1] * 4, mode="reflect")
        ol = self.l2l(pl) + self.g2l(pg)
        og = self.l2g(pl) + self.g2g(xg)
        return F.relu(self.bn_l(ol)), F.relu(self.bn_g(og))


class ResBlock(nn.Module):
    def __init__(self, cl, cg):
        super().__init__()
        self.ffc1 = FFCLayer(cl, cg)
        self.ffc2 = FFCLayer(cl, cg)

    def forward(self, xl, xg):
        yl, yg = self.ffc1(xl, xg)
        yl, yg = self.ffc2(yl, yg)
        return xl + yl, xg + yg


class Up(nn.Module):
    def __init__(self, cin, cout):
        super().__init__()
        self.conv = nn.ConvTranspose2d(cin, cout, 3, stride=2, padding=1, output_padding=1)
        self.bn = nn.BatchNorm2d(cout)

    def forward(self, x):
        return F.relu(self.bn(self.conv(x)))


class LamaSized(nn.Module):
    def __init__(self):
        super().__init__()
        c = NGF
        self.stem = ConvBN(4, c, 7, pad=3)
        self.down1 = ConvBN(c, 2 * c, 3, stride=2, pad=1)
        self.down2 = ConvBN(2 * c, 4 * c, 3, stride=2, pad=1)
        cg = int(8 * c * GLOBAL_RATIO)
        cl = 8 * c - cg
        self.down3_l = ConvBN(4 * c, cl, 3, stride=2, pad=1)
        self.down3_g = ConvBN(4 * c, cg, 3, stride=2, pad=1)
        self.blocks = nn.ModuleList(ResBlock(cl, cg) for _ in range(BLOCKS))
        self.up1 = Up(8 * c, 4 * c)
        self.up2 = Up(4 * c, 2 * c)
        self.up3 = Up(2 * c, c)
        self.final = nn.Conv2d(c, 3, 7)

    def conv_bns(self):
        return [m for m in self.modules() if isinstance(m, ConvBN)]

    def generator(self, x):
        """The network proper: 4 channels in, the pre-sigmoid 3 channels out."""
        x = F.relu(self.stem(x))
        x = F.relu(self.down1(x))
        x = F.relu(self.down2(x))
        xl, xg = F.relu(self.down3_l(x)), F.relu(self.down3_g(x))
        for block in self.blocks:
            xl, xg = block(xl, xg)
        x = torch.cat((xl, xg), dim=1)
        x = self.up3(self.up2(self.up1(x)))
        return self.final(F.pad(x, [3] * 4, mode="reflect"))

    def forward(self, image, mask):
        """image in 0..1, mask 1 in the hole; returns 0..255 with the photo kept outside."""
        x = torch.cat((image * (1 - mask), mask), dim=1)
        pred = torch.sigmoid(self.generator(x)) * 255
        return torch.clamp(mask * pred + (1 - mask) * (image * 255), 0, 255)


def load_fused(npz_path):
    """The deploy network (BNs folded like the export) with the weights of npz_path."""
    import numpy as np

    model = LamaSized()
    for m in model.conv_bns():
        m.unfused_to_fused_shape()
    weights = np.load(npz_path)
    state = {k: torch.from_numpy(weights[k]) for k in weights.files}
    model.load_state_dict(state, strict=True)
    return model.eval()

#!/usr/bin/env python3
"""Counts the floating-point operations of one prediction (batch 1) of an ONNX graph from the
shapes of its Conv, ConvTranspose, MatMul and Einsum nodes: one multiply-add = 2 FLOPs.
Element-wise work (BN, ReLU, adds, pads) is left out: it is memory-bound and small.

  count_flops.py MODEL.onnx   ->  prints flops=... and the share of each operator
"""
import re
import sys

import numpy as np
import onnx
from onnx import helper, shape_inference


def light(model):
    """The graph with batch 1 and the large weights turned into typed inputs: the same shapes,
    a few kilobytes to infer."""
    g = model.graph
    for vi in g.input:
        for d in vi.type.tensor_type.shape.dim:
            if not d.HasField("dim_value"):
                d.dim_value = 1
    keep = []
    for init in g.initializer:
        if np.prod(init.dims, dtype=np.int64) > 64:
            g.input.append(helper.make_tensor_value_info(init.name, init.data_type, init.dims))
        else:
            keep.append(init)
    del g.initializer[:]
    g.initializer.extend(keep)
    del g.value_info[:]
    return model


def einsum_shape(equation, shapes):
    lhs, rhs = equation.replace(" ", "").split("->")
    sizes = {}
    for term, shape in zip(lhs.split(","), shapes):
        sizes.update(zip(term, shape))
    return [sizes[k] for k in rhs]


def inferred(model):
    """Shape inference, helped along at every Einsum (which this onnx version cannot infer)."""
    model = light(model)
    while True:
        model = shape_inference.infer_shapes(model)
        shapes = shapes_of(model)
        added = 0
        for node in model.graph.node:
            if node.op_type != "Einsum" or node.output[0] in shapes:
                continue
            ins = [shapes.get(i) for i in node.input]
            if all(ins):
                eq = next(a.s.decode() for a in node.attribute if a.name == "equation")
                model.graph.value_info.append(helper.make_tensor_value_info(
                    node.output[0], onnx.TensorProto.FLOAT, einsum_shape(eq, ins)))
                added += 1
        if not added:
            return model, shapes


def shapes_of(model):
    out = {}
    for vi in list(model.graph.input) + list(model.graph.value_info) + list(model.graph.output):
        dims = [d.dim_value for d in vi.type.tensor_type.shape.dim]
        if dims and all(d > 0 for d in dims):
            out[vi.name] = dims
    for init in model.graph.initializer:
        out[init.name] = list(init.dims)
    return out


def einsum_macs(equation, shapes):
    lhs = equation.replace(" ", "").split("->")[0].split(",")
    sizes = {}
    for term, shape in zip(lhs, shapes):
        for letter, dim in zip(term, shape):
            sizes[letter] = dim
    return int(np.prod([sizes[k] for k in sizes], dtype=np.int64))


def node_macs(node, shapes):
    ins = [shapes.get(i) for i in node.input]
    out = shapes.get(node.output[0])
    if node.op_type == "Conv":
        w = ins[1]  # [Cout, Cin / group, kh, kw]
        return int(np.prod(out, dtype=np.int64)) * w[1] * w[2] * w[3]
    if node.op_type == "ConvTranspose":
        x, w = ins[0], ins[1]
        return int(np.prod(x, dtype=np.int64)) * w[1] * w[2] * w[3]
    if node.op_type == "MatMul":
        a = ins[0]
        return int(np.prod(out, dtype=np.int64)) * a[-1]
    if node.op_type == "Einsum":
        eq = next(a.s.decode() for a in node.attribute if a.name == "equation")
        return einsum_macs(eq, ins)
    return 0


def count(path):
    model, shapes = inferred(onnx.load(path))
    per_op = {}
    for node in model.graph.node:
        if node.op_type in ("Conv", "ConvTranspose", "MatMul", "Einsum") and \
                node.output[0] not in shapes:
            raise SystemExit(f"count_flops: no shape for {node.name}")
        macs = node_macs(node, shapes)
        if macs:
            per_op[node.op_type] = per_op.get(node.op_type, 0) + macs
    return per_op


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: count_flops.py MODEL.onnx")
    per_op = count(sys.argv[1])
    total = sum(per_op.values())
    for op, macs in sorted(per_op.items()):
        print(f"flops_{op.lower()}={2 * macs}")
    print(f"flops={2 * total}")


if __name__ == "__main__":
    main()

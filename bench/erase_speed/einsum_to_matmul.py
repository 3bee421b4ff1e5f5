#!/usr/bin/env python3
"""Rewrites every two-operand Einsum of the form "kh,<batch>h<rest>->..." that multiplies a
matrix from the left ("kh,nchw->nckw") into the equivalent MatMul, to measure what such an
install-time rewrite would gain. Other Einsums are left as they are.

  einsum_to_matmul.py IN.onnx OUT.onnx
"""
import re
import sys

import onnx
from onnx import helper


def left_matrix_product(equation):
    """True for "kh,...h w->... k w": a [k, h] matrix times the second-to-last axis."""
    m = re.fullmatch(r"(\w)(\w),(\w*)(\w)(\w)->(\w*)(\w)(\w)", equation.replace(" ", ""))
    if not m:
        return False
    k, h, batch, h2, w, out_batch, k2, w2 = m.groups()
    return h == h2 and k == k2 and w == w2 and batch == out_batch and k != h


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: einsum_to_matmul.py IN.onnx OUT.onnx")
    model = onnx.load(sys.argv[1])
    nodes, rewritten = [], 0
    for node in model.graph.node:
        eq = next((a.s.decode() for a in node.attribute if a.name == "equation"), "")
        if node.op_type == "Einsum" and len(node.input) == 2 and left_matrix_product(eq):
            nodes.append(helper.make_node("MatMul", list(node.input), list(node.output),
                                          name=node.name))
            rewritten += 1
        else:
            nodes.append(node)
    del model.graph.node[:]
    model.graph.node.extend(nodes)
    onnx.save(model, sys.argv[2])
    print(f"einsum_to_matmul: {rewritten} Einsum nodes became MatMul")


if __name__ == "__main__":
    main()

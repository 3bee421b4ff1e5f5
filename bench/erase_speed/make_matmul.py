#!/usr/bin/env python3
"""Writes a single-MatMul ONNX model (inputs A, B float32 [n, n], output C): its speed in ONNX
Runtime is the machine's achievable single-precision rate.

  make_matmul.py OUT.onnx [n]
"""
import sys

import onnx
from onnx import TensorProto, helper


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_matmul.py OUT.onnx [n]")
    n = int(sys.argv[2]) if len(sys.argv) == 3 else 2048

    def io(name):
        return helper.make_tensor_value_info(name, TensorProto.FLOAT, [n, n])

    graph = helper.make_graph([helper.make_node("MatMul", ["A", "B"], ["C"])], "matmul",
                              [io("A"), io("B")], [io("C")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, sys.argv[1])


if __name__ == "__main__":
    main()

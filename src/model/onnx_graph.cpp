// The one file of Skivo that talks to the ONNX library. Its exceptions (the checker's
// ValidationError) never leave it.
#include "model/onnx_graph.h"

#include <QFile>
#include <algorithm>
#include <exception>
#include <fstream>
#include <onnx/checker.h>
#include <onnx/onnx_pb.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace skivo::onnxgraph {

namespace {

bool has(const std::string& term, char letter) {
    return term.find(letter) != std::string::npos;
}

// Letters only, each of them once, and at least one: "abk" passes, while "", "aab" and "...a"
// don't. The axis positions worked out further down rely on a letter having a single place in its
// term.
bool plainTerm(const std::string& term) {
    return std::all_of(term.begin(), term.end(),
                       [&](char c) {
                           return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) &&
                                  std::count(term.begin(), term.end(), c) == 1;
                       }) &&
           !term.empty();
}

// "ab,bc->ac" split into its two input terms and its output; nothing for anything but two
// plain terms (no "...", no index twice in one term).
struct Equation {
    std::string a, b, out;
};

// Spaces are dropped first, so "ab, bc -> ac" reads like "ab,bc->ac". A third input ends up in the
// second term together with its comma, and plainTerm then refuses it.
std::optional<Equation> parse(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    const size_t arrow = text.find("->");
    Equation e;
    e.a = text.substr(0, comma);
    // For "ab,bc->ac" the comma is at 2 and the arrow at 5, which leaves 5 - 2 - 1 = 2 letters.
    // Without an arrow the term runs to the end of the text.
    e.b =
        text.substr(comma + 1, arrow == std::string::npos ? std::string::npos : arrow - comma - 1);
    if (arrow != std::string::npos) {
        e.out = text.substr(arrow + 2);
    } else {
        // Implicit output: the indices that occur once, in alphabetical order.
        for (char c : e.a + e.b)
            if (std::count(e.a.begin(), e.a.end(), c) + std::count(e.b.begin(), e.b.end(), c) == 1)
                e.out += c;
        std::sort(e.out.begin(), e.out.end());
    }
    // An empty output is refused here too, so a contraction down to a single number, such as
    // "a,a->", stays an Einsum.
    if (!plainTerm(e.a) || !plainTerm(e.b) || !plainTerm(e.out))
        return std::nullopt;
    for (char c : e.out)
        if (!has(e.a, c) && !has(e.b, c))
            return std::nullopt;
    return e;
}

// MatMul(first, second) with first laid out as [g..., m, k] and second as [g..., k, n]:
// an index of g that an operand lacks is a broadcast axis of size 1 there.
struct Plan {
    bool swapped = false; // the second input of the Einsum is MatMul's first
    std::string first, second;
    // m occurs in first alone, n in second alone, and k, the summed index, in both.
    char m = 0, n = 0, k = 0;
    std::string g;
    // The weight of the Transposes and Unsqueezes around the MatMul; 0 means the MatMul alone will
    // do. It is only compared between plans of one equation.
    int cost = 0;
};

// The letters of target that the term has, in target's order: target "abmk" and term "kam" give
// "amk". When this differs from the term itself, the operand needs a Transpose.
std::string present(const std::string& target, const std::string& term) {
    std::string kept;
    for (char c : target)
        if (has(term, c))
            kept += c;
    return kept;
}

// The position of the first index of target that the term has.
size_t firstPresent(const std::string& target, const std::string& term) {
    size_t i = 0;
    while (i < target.size() && !has(term, target[i]))
        ++i;
    return i;
}

// Leading indices the term lacks don't count, because MatMul lines shapes up from the right when
// it broadcasts. For target "abmk", term "bmk" fits as it is, but "amk" needs an axis of size 1
// where b would stand.
bool needsUnsqueeze(const std::string& target, const std::string& term) {
    for (size_t i = firstPresent(target, term); i < target.size(); ++i)
        if (!has(term, target[i]))
            return true;
    return false;
}

// Transposes the large operands cost most; one of the output costs as much as two of the
// inputs, since it is not folded even when an input is constant.
int layoutCost(const std::string& term, const std::string& target) {
    // Term "kam" for target "abmk" costs 2: one for the reordering to "amk" and one for the
    // missing b.
    return (present(target, term) != term ? 1 : 0) + (needsUnsqueeze(target, term) ? 1 : 0);
}

// The cheapest MatMul form of a plain contraction: exactly one summed index, every other
// index in the output, at least one kept index on each side. Nothing for any other.
std::optional<Plan> plan(const Equation& e) {
    // Sorts the letters by where they occur. "abc,acd->abd" gives summed "c", onlyA "b" and onlyB
    // "d"; the shared and kept a goes into none of them and reaches the plan through the output.
    std::string summed, onlyA, onlyB;
    for (char c : e.a) {
        if (has(e.b, c) && !has(e.out, c))
            summed += c;
        else if (!has(e.b, c))
            onlyA += c;
        if (!has(e.b, c) && !has(e.out, c))
            return std::nullopt; // summed over one input alone
    }
    for (char c : e.b) {
        if (!has(e.a, c))
            onlyB += c;
        if (!has(e.a, c) && !has(e.out, c))
            return std::nullopt;
    }
    // With two summed indices, as in "abc,bcd->ad", there is no single k, and without a kept index
    // on each side there is no m or n to choose.
    if (summed.size() != 1 || onlyA.empty() || onlyB.empty())
        return std::nullopt;
    std::optional<Plan> best;
    // Tries both operand orders and each choice of m and n. For "abc,acd->abd" the given order
    // fits exactly and costs 0; swapped, the product comes out as "adb" and both operands need a
    // Transpose, 2 + 1 + 1 = 4.
    for (bool swapped : {false, true}) {
        const std::string& first = swapped ? e.b : e.a;
        const std::string& second = swapped ? e.a : e.b;
        for (char m : swapped ? onlyB : onlyA)
            for (char n : swapped ? onlyA : onlyB) {
                // The values follow the order of Plan's fields, so the two must change together. g
                // and cost are filled in below.
                Plan p{swapped, first, second, m, n, summed[0], {}, 0};
                // The output letters left over keep the output's order, so the product needs a
                // Transpose only if m and n aren't its last two letters, in that order.
                for (char c : e.out)
                    if (c != m && c != n)
                        p.g += c;
                p.cost = (p.g + m + n != e.out ? 2 : 0) + layoutCost(first, p.g + m + p.k) +
                         layoutCost(second, p.g + p.k + n);
                // The strict comparison keeps the first of equally cheap plans, which favours the
                // unswapped order.
                if (!best || p.cost < best->cost)
                    best = p;
            }
    }
    return best;
}

// Replaces the Einsums that have a plan by MatMul and the layout nodes around it, directly in the
// given model. It holds a reference to the model's graph, so the model must outlive it.
class GraphEditor {
  public:
    explicit GraphEditor(onnx::ModelProto& model) : graph_(*model.mutable_graph()) {
        // Both spellings name ONNX's default operator set. If neither is imported, opset_ stays 0
        // and operand writes Unsqueeze in its older form.
        for (const auto& opset : model.opset_import())
            if (opset.domain().empty() || opset.domain() == "ai.onnx")
                opset_ = opset.version();
        // A tensor name may be defined only once in a graph, so the names of node outputs, inputs
        // and initializers are all collected before newName makes up others.
        for (const auto& node : graph_.node())
            for (const std::string& name : node.output())
                used_.insert(name);
        for (const auto& value : graph_.input())
            used_.insert(value.name());
        for (const auto& init : graph_.initializer())
            used_.insert(init.name());
    }

    // Builds the new node list beside the old one, since the loop and replaceEinsum still read
    // from the graph's own nodes. The replacements stand where the Einsum stood, which keeps the
    // order ONNX demands: a node comes after those that produce its inputs.
    int rewrite() {
        std::vector<onnx::NodeProto> nodes;
        int rewritten = 0;
        for (const onnx::NodeProto& node : graph_.node()) {
            const std::optional<Plan> p = einsumPlan(node);
            if (!p) {
                nodes.push_back(node);
                continue;
            }
            replaceEinsum(node, *p, nodes);
            ++rewritten;
        }
        if (rewritten > 0) {
            graph_.clear_node();
            for (onnx::NodeProto& node : nodes)
                *graph_.add_node() = std::move(node);
        }
        return rewritten;
    }

  private:
    // An Einsum without a usable equation or plan gives nothing, and rewrite then copies the node
    // over unchanged.
    static std::optional<Plan> einsumPlan(const onnx::NodeProto& node) {
        if (node.op_type() != "Einsum" || !(node.domain().empty() || node.domain() == "ai.onnx") ||
            node.input_size() != 2 || node.output_size() != 1)
            return std::nullopt;
        for (const auto& attribute : node.attribute())
            if (attribute.name() == "equation")
                if (std::optional<Equation> e = parse(attribute.s()))
                    return plan(*e);
        return std::nullopt;
    }

    // Tries "x", then "x_1", "x_2" and so on, and records the name at once so that the next call
    // can't hand it out again.
    std::string newName(const std::string& base) {
        std::string name = base;
        for (int i = 1; used_.count(name); ++i)
            name = base + "_" + std::to_string(i);
        used_.insert(name);
        return name;
    }

    static onnx::NodeProto node(const char* op, const std::string& name,
                                std::vector<std::string> inputs, const std::string& output) {
        onnx::NodeProto n;
        n.set_op_type(op);
        n.set_name(name);
        for (std::string& input : inputs)
            n.add_input(std::move(input));
        n.add_output(output);
        return n;
    }

    static void addInts(onnx::NodeProto& n, const char* name, const std::vector<int64_t>& values) {
        onnx::AttributeProto* a = n.add_attribute();
        a->set_name(name);
        a->set_type(onnx::AttributeProto::INTS);
        for (int64_t v : values)
            a->add_ints(v);
    }

    // A transpose of dims in `from` order into `to` order; nothing when they are the same.
    static std::optional<std::vector<int64_t>> permutation(const std::string& from,
                                                           const std::string& to) {
        if (from == to)
            return std::nullopt;
        // Entry i says where in `from` the i-th axis of the result lies, as Transpose expects:
        // "kam" to "amk" gives 1, 2, 0. Both strings must hold the same letters.
        std::vector<int64_t> perm;
        for (char c : to)
            perm.push_back(static_cast<int64_t>(from.find(c)));
        return perm;
    }

    // The input `value`, indexed by `term`, laid out as target[firstPresent..] with the
    // missing indices as axes of size 1.
    std::string operand(const std::string& value, const std::string& term,
                        const std::string& target, const std::string& base,
                        std::vector<onnx::NodeProto>& out) {
        // Term "kam" for target "abmk" is first transposed to "amk", then gets an axis at 1, which
        // gives a, 1, m, k. Term "mk" needs neither step, and the input's own name is returned.
        std::string current = value;
        if (auto perm = permutation(term, present(target, term))) {
            const std::string t = newName(base + "_transposed");
            out.push_back(node("Transpose", t, {current}, t));
            addInts(out.back(), "perm", *perm);
            current = t;
        }
        std::vector<int64_t> axes;
        // Unsqueeze counts axes in its result, which begins at the first index present. For target
        // "abcmk" and term "bmk" the start is 1, so the missing c at 2 becomes axis 1 and the
        // missing a is left to broadcasting.
        const size_t start = firstPresent(target, term);
        for (size_t i = start; i < target.size(); ++i)
            if (!has(term, target[i]))
                axes.push_back(static_cast<int64_t>(i - start));
        if (!axes.empty()) {
            const std::string u = newName(base + "_unsqueezed");
            if (opset_ >= 13) {
                // Since opset 13 the axes are an input.
                const std::string a = newName(base + "_axes");
                onnx::TensorProto* t = graph_.add_initializer();
                t->set_name(a);
                t->set_data_type(onnx::TensorProto::INT64);
                t->add_dims(static_cast<int64_t>(axes.size()));
                for (int64_t axis : axes)
                    t->add_int64_data(axis);
                out.push_back(node("Unsqueeze", u, {current, a}, u));
            } else {
                out.push_back(node("Unsqueeze", u, {current}, u));
                addInts(out.back(), "axes", axes);
            }
            current = u;
        }
        return current;
    }

    void replaceEinsum(const onnx::NodeProto& einsum, const Plan& p,
                       std::vector<onnx::NodeProto>& out) {
        // ONNX allows nodes without a name; the output's name then serves as the base for the new
        // ones.
        const std::string base = einsum.name().empty() ? einsum.output(0) : einsum.name();
        const std::string& firstValue = einsum.input(p.swapped ? 1 : 0);
        const std::string& secondValue = einsum.input(p.swapped ? 0 : 1);
        // Both calls append their layout nodes to the list, so they must run before the MatMul
        // that reads the results is appended.
        const std::string a = operand(firstValue, p.first, p.g + p.m + p.k, base + "_a", out);
        const std::string b = operand(secondValue, p.second, p.g + p.k + p.n, base + "_b", out);
        const std::string result = p.g + p.m + p.n;
        const std::string& output = einsum.output(0);
        std::optional<std::vector<int64_t>> perm;
        for (const auto& attribute : einsum.attribute())
            if (attribute.name() == "equation")
                perm = permutation(result, parse(attribute.s())->out);
        // The last node of the replacement writes to the Einsum's own output name, so the nodes
        // that read it and the graph's outputs need no change. Only a product that still has to be
        // transposed gets a name of its own.
        const std::string product = perm ? newName(base + "_product") : output;
        out.push_back(node("MatMul", newName(base + "_matmul"), {a, b}, product));
        if (perm) {
            out.push_back(node("Transpose", newName(base + "_output"), {product}, output));
            addInts(out.back(), "perm", *perm);
        }
    }

    onnx::GraphProto& graph_;
    int64_t opset_ = 0;
    std::set<std::string> used_;
};

bool hasExternalData(const onnx::GraphProto& graph) {
    return std::any_of(graph.initializer().begin(), graph.initializer().end(),
                       [](const onnx::TensorProto& t) {
                           return t.data_location() == onnx::TensorProto::EXTERNAL;
                       });
}

Expected<onnx::ModelProto> read(const QString& onnxPath) {
    onnx::ModelProto model;
    std::ifstream in(QFile::encodeName(onnxPath).toStdString(), std::ios::binary);
    if (!in || !model.ParseFromIstream(&in))
        return Error{
            QStringLiteral("%1 isn't an ONNX model the graph pass can read.").arg(onnxPath)};
    return model;
}

// The checker reports an invalid model by throwing; here that becomes false, so the caller can
// fall back to the unchanged file.
bool passesChecker(const onnx::ModelProto& model) {
    try {
        onnx::checker::check_model(model);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void setMetadata(onnx::ModelProto& model, const Metadata& metadata) {
    for (const auto& item : metadata) {
        // Not a structured binding: clang 14 (the fuzz build) cannot capture one in a lambda.
        const std::string& key = item.first;
        // Entries with the same key are removed before the new one is added, so the key ends up
        // there once. Entries under other keys stay.
        auto* props = model.mutable_metadata_props();
        props->erase(std::remove_if(props->begin(), props->end(),
                                    [&](const onnx::StringStringEntryProto& entry) {
                                        return entry.key() == key;
                                    }),
                     props->end());
        onnx::StringStringEntryProto* entry = model.add_metadata_props();
        entry->set_key(key);
        entry->set_value(item.second);
    }
}

} // namespace

// With no metadata to store, a rewrite that fails the checker gives an empty result, not an error.
Expected<Rewritten> rewriteEinsums(const QString& onnxPath) {
    return prepareForCompile(onnxPath, true, {});
}

Expected<Rewritten> prepareForCompile(const QString& onnxPath, bool einsums,
                                      const Metadata& metadata) {
    Expected<onnx::ModelProto> model = read(onnxPath);
    if (!model)
        return model.error();
    // Comes before the metadata is looked at, so a model whose weights lie in other files gets
    // neither a rewrite nor metadata.
    if (hasExternalData(model->graph()))
        return Rewritten{};
    int rewritten = einsums ? GraphEditor(*model).rewrite() : 0;
    if (rewritten > 0 && !passesChecker(*model)) {
        // The original stays as it was; ONNX Runtime reads it as before.
        if (metadata.empty())
            return Rewritten{};
        // The model in memory already holds the refused rewrite, so the file is read afresh and
        // only the metadata goes in. The count returns to 0 to match.
        model = read(onnxPath);
        if (!model)
            return model.error();
        rewritten = 0;
    }
    // Nothing would differ from the file, so no bytes are produced.
    if (rewritten == 0 && metadata.empty())
        return Rewritten{};
    setMetadata(*model, metadata);
    Rewritten result;
    result.einsums = rewritten;
    // SerializeToArray writes into memory of a given size and doesn't grow it, so the buffer gets
    // its full length first, after the last change to the model.
    result.model.resize(static_cast<qsizetype>(model->ByteSizeLong()));
    if (!model->SerializeToArray(result.model.data(), static_cast<int>(result.model.size())))
        return Error{QStringLiteral("The graph pass couldn't write the rewritten model.")};
    return result;
}

} // namespace skivo::onnxgraph

#pragma once

// Random flexbox trees for comparing the native page engine's layout with a browser's: boxes
// without content, styled only with the layout properties and values that the engine's layout
// pass reads and that mean the same in CSS. Every tree is laid out in a box of its own at the
// page's top left corner.

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace flexdiff {

struct Declaration {
    std::string name; // CSS name, as a page writes it ("flex-direction")
    std::string value;
};

struct Node {
    std::vector<Declaration> style;
    std::vector<Node> children;
};

// A tree whose root is laid out in a box of width x height points at the page's origin.
struct Tree {
    int width = 0;
    int height = 0;
    Node root;
};

// One laid-out box, in points relative to its tree's box.
struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
};

// Every node's frame, in pre-order (root first); none for a node that is not shown (display
// none, itself or an ancestor).
using Frames = std::vector<std::optional<Frame>>;

// The inline style text of a node ("flex-direction: row; width: 10px").
std::string styleText(const std::vector<Declaration>& style);
// The tree as the two page scripts build it: {"s": style text, "c": [children]} with the root's
// own box (absolute at the origin, the tree's size) before its generated style.
base::Value treeJSON(const Tree& tree);
// The tree as text, one node a line, for failure messages.
std::string describe(const Tree& tree);
size_t nodeCount(const Node& node);
// Whether the style gives the property a length that is not a percentage nor auto.
bool definiteLength(const std::vector<Declaration>& style, const std::string& name);
// Per node in pre-order: whether it is shown (not display none, nor inside such a node).
std::vector<bool> shownNodes(const Tree& tree);

// Makes trees from a seed: the same seed, the same trees.
class TreeGenerator {
public:
    explicit TreeGenerator(uint32_t seed);
    Tree next();

private:
    // `percentOfWidth`, `percentOfHeight`: whether percentages of the parent's width (widths,
    // horizontal offsets, paddings, margins) and of its height may be used.
    Node node(int depth, bool root, bool percentOfWidth, bool percentOfHeight, int& budget);
    void addDeclaration(
        std::vector<Declaration>& style, bool root, bool percentOfWidth, bool percentOfHeight);
    int below(int n); // 0 .. n-1
    bool chance(int percent);
    template <typename T> const T& pick(const std::vector<T>& from) { return from[below(int(from.size()))]; }
    std::string length(bool percent, bool automatic, bool negative, bool small = false);
    std::string edges(bool percent, bool automatic, bool negative);

    std::mt19937 m_random;
};

// The trees one step smaller than `tree`: a subtree removed, a node replaced by its children, a
// declaration removed. Each keeps the tree's box and the generator's rule for percentages (only
// of a parent's size given in points, or of the tree's box): a reduction that would leave a
// percentage of a size the parent does not give is not made, since CSS and Yoga are known to
// resolve those otherwise.
std::vector<Tree> reductions(const Tree& tree);

// The first frame that differs by more than `tolerance` in x, y (relative to the parent), width
// or height (a leaf's size by half a point more), as a message naming the node (pre-order
// index) and both frames; none when all agree.
std::optional<std::string> firstDifference(
    const Tree& tree, const Frames& browser, const Frames& native, double tolerance);

} // namespace flexdiff

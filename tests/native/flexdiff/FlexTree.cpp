/*
 * Makes random flexbox trees from a seed, writes them as JSON for the page scripts and as text for
 * messages, cuts a tree into smaller ones and compares two sets of frames for it. Pre-order ties
 * these parts together: a node's index is the same in the JSON build, describe(), shownNodes(),
 * the reductions and firstDifference(), so a change to one walk must be made in the others. The
 * rule for percentages is kept twice, by TreeGenerator::node when it makes a tree and by
 * percentagesResolve when a reduction is filtered, and the two must agree.
 */
#include "tests/native/flexdiff/FlexTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace flexdiff {

namespace {

    // Shorthands go before their longhands: in CSS a later declaration wins, while the engine lets
    // a longhand win over its shorthand wherever it stands, so only this order means the same to both.
    int declarationRank(const std::string& name)
    {
        // A shorthand that addDeclaration learns to make belongs here too, or it could land after
        // its longhand and mean different things to the two engines.
        static const char* shorthands[] = { "flex", "flex-flow", "padding", "margin", "border-width" };
        for (const char* shorthand : shorthands) {
            if (name == shorthand)
                return 0;
        }
        return 1;
    }

    bool hasDeclaration(const std::vector<Declaration>& style, const std::string& name)
    {
        return std::any_of(style.begin(), style.end(), [&](const Declaration& d) { return d.name == name; });
    }

    bool hasDeclaration(
        const std::vector<Declaration>& style, const std::string& name, const std::string& value)
    {
        return std::any_of(style.begin(), style.end(),
            [&](const Declaration& d) { return d.name == name && d.value == value; });
    }

    base::Value nodeJSON(const Node& node)
    {
        base::Value children = base::Value::array();
        for (const Node& child : node.children)
            children.push_back(nodeJSON(child));
        return base::Value { { "s", styleText(node.style) }, { "c", children } };
    }

    // `index` is shared by reference through the whole walk, so the numbers are those that
    // firstDifference reports. A root with children A and C, where A holds B, prints [0], [1] for
    // A, [2] for B and [3] for C, indented by 2, 4, 6 and 4 spaces.
    void describeNode(const Node& node, int depth, int& index, std::string& out)
    {
        out += std::string(size_t(depth) * 2 + 2, ' ') + "[" + std::to_string(index++) + "] ";
        out += node.style.empty() ? "(no style)" : styleText(node.style);
        out += "\n";
        for (const Node& child : node.children)
            describeNode(child, depth + 1, index, out);
    }

    // `shown` is passed by value, so display none reaches a node's descendants but not its
    // siblings. Hidden nodes still get an entry, which keeps the indices in step with the frames.
    void collectShown(const Node& node, bool shown, std::vector<bool>& out)
    {
        shown = shown && !hasDeclaration(node.style, "display", "none");
        out.push_back(shown);
        for (const Node& child : node.children)
            collectShown(child, shown, out);
    }

    // Calls `each` with every node of the tree and its parent (none for the root), in pre-order.
    void forEachNode(Node& node, Node* parent, const std::function<void(Node&, Node*)>& each)
    {
        each(node, parent);
        for (Node& child : node.children)
            forEachNode(child, &node, each);
    }

    // The result points into `tree` and is good only until a children vector on its path changes.
    // The root gives a null parent; an index past the end gives a null result and leaves `*parent`
    // as it was.
    Node* nodeAt(Tree& tree, size_t index, Node** parent)
    {
        Node* found = nullptr;
        size_t at = 0;
        forEachNode(tree.root, nullptr, [&](Node& node, Node* up) {
            if (at++ == index) {
                found = &node;
                *parent = up;
            }
        });
        return found;
    }

    // %g writes at most 13 characters for a finite number, so four of them and the 25 characters
    // of text fit the buffer easily.
    std::string frameText(const Frame& f)
    {
        char text[128];
        std::snprintf(text, sizeof text, "{x %g, y %g, width %g, height %g}", f.x, f.y, f.width, f.height);
        return text;
    }

} // namespace

// The first declaration of that name decides, and a missing one counts as not definite. "12vw" and
// "40px" are definite; "50%" and "auto" are not.
bool definiteLength(const std::vector<Declaration>& style, const std::string& name)
{
    for (const Declaration& d : style) {
        if (d.name == name)
            return !d.value.empty() && d.value != "auto" && d.value.back() != '%';
    }
    return false;
}

// No separator follows the last declaration; treeJSON relies on that when it joins two style texts
// with "; ".
std::string styleText(const std::vector<Declaration>& style)
{
    std::string text;
    for (const Declaration& d : style) {
        if (!text.empty())
            text += "; ";
        text += d.name + ": " + d.value;
    }
    return text;
}

// The box may stand first because the generator gives a root no position, offset or size that
// could override it. A 100 x 200 tree with "flex-wrap: wrap" becomes "position: absolute; left:
// 0px; top: 0px; width: 100px; height: 200px; flex-wrap: wrap".
base::Value treeJSON(const Tree& tree)
{
    base::Value json = nodeJSON(tree.root);
    std::string box = "position: absolute; left: 0px; top: 0px; width: " + std::to_string(tree.width)
        + "px; height: " + std::to_string(tree.height) + "px";
    std::string own = json["s"].get<std::string>();
    json["s"] = own.empty() ? box : box + "; " + own;
    return json;
}

std::string describe(const Tree& tree)
{
    std::string out = "  box " + std::to_string(tree.width) + " x " + std::to_string(tree.height) + "\n";
    int index = 0;
    describeNode(tree.root, 0, index, out);
    return out;
}

size_t nodeCount(const Node& node)
{
    size_t count = 1;
    for (const Node& child : node.children)
        count += nodeCount(child);
    return count;
}

std::vector<bool> shownNodes(const Tree& tree)
{
    std::vector<bool> out;
    collectShown(tree.root, true, out);
    return out;
}

// Every choice draws from this one sequence, so adding, removing or reordering a draw anywhere
// changes the trees that a known seed gives.
TreeGenerator::TreeGenerator(uint32_t seed)
    : m_random(seed)
{
}

// `n` must be positive, since zero would divide by zero. The modulo favours low values slightly,
// which does not matter for the small ranges used here.
int TreeGenerator::below(int n)
{
    return int(m_random() % uint32_t(n));
}

// chance(15) holds for the draws 0 to 14, so 0 never holds and 100 always does.
bool TreeGenerator::chance(int percent)
{
    return below(100) < percent;
}

// The box is 80 to 339 points wide and 80 to 439 high. The budget of 1 to 12 nodes is shared by
// the whole tree. The root may use percentages of both sizes because its box is given in points.
Tree TreeGenerator::next()
{
    Tree tree;
    tree.width = 80 + below(260);
    tree.height = 80 + below(360);
    int budget = 1 + below(12);
    tree.root = node(0, true, true, true, budget);
    return tree;
}

// Each node takes one from the shared budget before it makes children, and a child is made only
// while some is left, so the tree never exceeds the budget. Filling is depth first: with a budget
// of 3 the root's first child may spend the last one on its own child, leaving the root with no
// second child. Depth 3 ends the recursion, which allows four levels.
Node TreeGenerator::node(int depth, bool root, bool percentOfWidth, bool percentOfHeight, int& budget)
{
    Node made;
    --budget;
    // This counts attempts, up to four for a root and five for other nodes; addDeclaration may add
    // nothing.
    int declarations = below(root ? 5 : 6);
    for (int i = 0; i < declarations; ++i)
        addDeclaration(made.style, root, percentOfWidth, percentOfHeight);
    // Stable, so declarations of equal rank keep the order they were drawn in: "padding-left,
    // width, padding" becomes "padding, padding-left, width".
    std::stable_sort(made.style.begin(), made.style.end(), [](const Declaration& a, const Declaration& b) {
        return declarationRank(a.name) < declarationRank(b.name);
    });
    if (depth < 3) {
        int children = below(5);
        // Percentages only of a size the node gives in points (or the tree's box): see
        // resolvesPercentage.
        bool width = root || definiteLength(made.style, "width");
        bool height = root || definiteLength(made.style, "height");
        for (int i = 0; i < children && budget > 0; ++i)
            made.children.push_back(node(depth + 1, false, width, height, budget));
    }
    return made;
}

// A length of the engine's units that CSS reads the same: px (now and then a half point), vw, vh,
// vmin, vmax and rem; with `percent` also %, with `automatic` also auto; `small` for margins and
// paddings, which rarely take all the room.
std::string TreeGenerator::length(bool percent, bool automatic, bool negative, bool small)
{
    // One draw is tested against rising limits, so the share of a form that is not allowed falls
    // to the next one. With auto and percentages allowed, 0 to 11 gives auto, 12 to 39 a
    // percentage, 40 to 47 a viewport unit, 48 to 52 rem and the rest px. With neither, viewport
    // units take all of 0 to 47.
    int kind = below(100);
    if (automatic && kind < 12)
        return "auto";
    if (percent && kind < 40)
        return std::to_string(below(small ? 21 : 101)) + "%";
    if (kind < 48) {
        static const std::vector<std::string> units = { "vw", "vh", "vmin", "vmax" };
        return std::to_string(below(small ? 6 : 31)) + pick(units);
    }
    // At the browser page's root font size of 16px the largest value, 5.5rem, is 88px; a small one
    // reaches 1.5rem, or 24px.
    if (kind < 53)
        return std::to_string(below(small ? 2 : 6)) + (chance(50) ? ".5" : "") + "rem";
    // The half point is appended as text, so it moves a negative number away from zero: -7 becomes
    // "-7.5px". Negative values start from 0 to -39.
    int number = below(small ? 31 : 121);
    if (negative && chance(20))
        number = -below(40);
    return std::to_string(number) + (chance(15) ? ".5" : "") + "px";
}

// One to four words, as the CSS shorthands for edges accept. Each word is drawn separately, so
// units may mix, as in "3px 10% 1rem".
std::string TreeGenerator::edges(bool percent, bool automatic, bool negative)
{
    int words = 1 + below(4);
    std::string text;
    for (int i = 0; i < words; ++i)
        text += (i ? " " : "") + length(percent, automatic, negative, true);
    return text;
}

// Adds at most one declaration, and none when the draw clashes with what the node already has. The
// percentage flags tell which of the parent's sizes a percentage may refer to.
void TreeGenerator::addDeclaration(
    std::vector<Declaration>& style, bool root, bool percentOfWidth, bool percentOfHeight)
{
    static const std::vector<std::string> directions = { "row", "row-reverse", "column", "column-reverse" };
    static const std::vector<std::string> wraps = { "nowrap", "wrap", "wrap-reverse" };
    static const std::vector<std::string> justify
        = { "flex-start", "center", "flex-end", "space-between", "space-around" };
    static const std::vector<std::string> alignItems
        = { "flex-start", "center", "flex-end", "stretch", "baseline" };
    static const std::vector<std::string> alignContent
        = { "flex-start", "center", "flex-end", "stretch", "space-between", "space-around" };
    static const std::vector<std::string> alignSelf
        = { "auto", "flex-start", "center", "flex-end", "stretch", "baseline" };
    // Whole factors and 1.5: where factors add up to less than 1, CSS shares out only that part
    // of the free space and Yoga all of it.
    static const std::vector<std::string> factors = { "0", "1", "2", "1.5", "3" };
    static const std::vector<std::string> borderWords = { "thin", "medium", "thick" };
    static const std::vector<std::string> sides = { "left", "top", "right", "bottom" };

    Declaration d;
    // Container properties (every node, the root too), then those of an item (not the root).
    int kind = below(root ? 10 : 24);
    switch (kind) {
    case 0:
    case 1:
        d = { "flex-direction", pick(directions) };
        break;
    case 2:
        d = { "flex-wrap", pick(wraps) };
        break;
    case 3:
        d = { "justify-content", pick(justify) };
        break;
    case 4:
        d = { "align-items", pick(alignItems) };
        break;
    case 5:
        d = { "align-content", pick(alignContent) };
        break;
    case 6:
        if (chance(40))
            d = { "padding", edges(percentOfWidth, false, false) };
        else
            d = { "padding-" + pick(sides), length(percentOfWidth, false, false, true) };
        break;
    case 7: {
        // Whole points: browsers draw borders on whole device pixels.
        bool shorthand = chance(40);
        // A node has either border-width or borders of single sides, not both. The prefix also
        // matches "border-width" itself, so a second shorthand stops here as well.
        if (shorthand ? std::any_of(style.begin(), style.end(),
                [](const Declaration& e) { return e.name.starts_with("border-"); })
                      : hasDeclaration(style, "border-width"))
            return;
        if (shorthand) {
            int words = 1 + below(4);
            std::string text;
            for (int i = 0; i < words; ++i)
                text += (i ? " " : "") + std::to_string(below(11)) + "px";
            d = { "border-width", text };
        } else {
            d = { "border-" + pick(sides) + "-width",
                chance(25) ? pick(borderWords) : std::to_string(below(11)) + "px" };
        }
        break;
    }
    case 8:
        d = { "overflow", chance(50) ? "hidden" : "visible" };
        break;
    case 9:
        d = { "direction", chance(50) ? "rtl" : "ltr" };
        break;
    case 10:
        d = { "align-self", pick(alignSelf) };
        break;
    case 11: {
        // Half of the draws are keywords, the others grow, shrink and basis, such as "1 0 25px".
        // The basis lies along the parent's main axis, which may be either one, so a percentage
        // needs both of the parent's sizes.
        int form = below(4);
        static const std::vector<std::string> keywords = { "auto", "none", "initial" };
        d = { "flex",
            form < 2 ? pick(keywords)
                     : pick(factors) + " " + pick(factors) + " "
                    + length(percentOfWidth && percentOfHeight, true, false) };
        break;
    }
    case 12:
        d = { chance(50) ? "flex-grow" : "flex-shrink", pick(factors) };
        break;
    case 13:
        d = { "flex-basis", length(percentOfWidth && percentOfHeight, true, false) };
        break;
    case 14:
        // Together with the check in the display case this keeps display none and position
        // absolute off the same node, whichever is drawn first.
        if (hasDeclaration(style, "display", "none"))
            return;
        d = { "position", chance(60) ? "absolute" : "relative" };
        break;
    case 15:
        if (hasDeclaration(style, "position", "absolute"))
            return;
        d = { "display", chance(50) ? "none" : "flex" };
        break;
    case 16:
    case 17: {
        // Offsets to the left and right take percentages of the parent's width, those to the top
        // and bottom of its height, so the side chooses the flag.
        std::string side = pick(sides);
        bool horizontal = side == "left" || side == "right";
        d = { side, length(horizontal ? percentOfWidth : percentOfHeight, false, true) };
        break;
    }
    case 18:
        d = { "width", length(percentOfWidth, true, false) };
        break;
    case 19:
        d = { "height", length(percentOfHeight, true, false) };
        break;
    case 20:
        // Limits in points only: Yoga takes a percentage of a min- or max- size of another box than
        // CSS does (the parent's parent).
        d = { chance(50) ? "min-width" : "min-height", length(false, false, false) };
        break;
    case 21:
        d = { chance(50) ? "max-width" : "max-height", chance(15) ? "none" : length(false, false, false) };
        break;
    default:
        // Percentages of all four margins refer to the parent's width, the top and bottom ones
        // too, as in CSS; the paddings above follow the same rule.
        if (chance(40))
            d = { "margin", edges(percentOfWidth, true, true) };
        else
            d = { "margin-" + pick(sides), length(percentOfWidth, true, true, true) };
        break;
    }
    // The first declaration of a name stays and later ones are dropped. With each name there at
    // most once, definiteLength has one answer, and removing a declaration in a reduction uncovers
    // no other of its name.
    if (hasDeclaration(style, d.name))
        return;
    style.push_back(d);
}

static std::vector<Tree> anyReductions(const Tree& tree);

namespace {

    // Whether each percentage of the node and its descendants is of a size its parent gives in
    // points (the generator's rule; `ofWidth`, `ofHeight` as in TreeGenerator::node).
    bool percentagesResolve(const Node& node, bool root, bool ofWidth, bool ofHeight)
    {
        for (const Declaration& d : node.style) {
            if (d.value.find('%') == std::string::npos)
                continue;
            const std::string& name = d.name;
            // Only these three names refer to the height. Names such as margin-top and
            // padding-bottom count as horizontal, because their percentages are of the width.
            bool vertical = name == "height" || name == "top" || name == "bottom";
            bool both = name == "flex" || name == "flex-basis";
            // If a reduction removes "height: 40px" from a node whose child has "height: 50%", the
            // child is visited with `ofHeight` false, and the whole tree is rejected.
            if (both ? !(ofWidth && ofHeight) : vertical ? !ofHeight : !ofWidth)
                return false;
        }
        // The same derivation as in TreeGenerator::node; a change to one needs the same change in
        // the other, or valid reductions get lost or wrong ones pass.
        bool width = root || definiteLength(node.style, "width");
        bool height = root || definiteLength(node.style, "height");
        return std::all_of(node.children.begin(), node.children.end(),
            [&](const Node& child) { return percentagesResolve(child, false, width, height); });
    }

    // Starts with the flags that TreeGenerator::next gives the root, so a root percentage of the
    // tree's box passes.
    std::vector<Tree> keptInTheRules(std::vector<Tree> trees)
    {
        std::erase_if(trees, [](const Tree& t) { return !percentagesResolve(t.root, true, true, true); });
        return trees;
    }

} // namespace

// Each result has fewer nodes or fewer declarations than `tree`, so reducing again and again comes
// to an end. A lone root without style gives an empty list.
std::vector<Tree> reductions(const Tree& tree)
{
    return keptInTheRules(anyReductions(tree));
}

// Makes every candidate on a full copy of the tree and leaves the rule for percentages to the
// caller. Nodes are looked up by index in each copy, because a pointer into one copy means nothing
// in another. Removing nodes starts at index 1, as the root has no parent to be taken from.
static std::vector<Tree> anyReductions(const Tree& tree)
{
    std::vector<Tree> out;
    size_t count = nodeCount(tree.root);
    // Whole subtrees first: they shrink fastest.
    for (size_t i = 1; i < count; ++i) {
        Tree smaller = tree;
        Node* parent = nullptr;
        Node* node = nodeAt(smaller, i, &parent);
        // The node is an element of its parent's contiguous vector, so the pointer difference is
        // its position there.
        parent->children.erase(parent->children.begin() + (node - parent->children.data()));
        out.push_back(std::move(smaller));
    }
    for (size_t i = 1; i < count; ++i) {
        Tree smaller = tree;
        Node* parent = nullptr;
        Node* node = nodeAt(smaller, i, &parent);
        // Replacing a leaf by its children would only repeat the removal made in the first loop.
        if (node->children.empty())
            continue;
        // Copied before the erase, which destroys the node along with its children. For a parent
        // holding A, B, C, where B holds D and E, the result is A, D, E, C.
        std::vector<Node> children = node->children;
        auto at = parent->children.begin() + (node - parent->children.data());
        at = parent->children.erase(at);
        parent->children.insert(at, children.begin(), children.end());
        out.push_back(std::move(smaller));
    }
    // The root is included here, since its style can shrink although the node itself has to stay.
    for (size_t i = 0; i < count; ++i) {
        Tree probe = tree;
        Node* parent = nullptr;
        size_t declarations = nodeAt(probe, i, &parent)->style.size();
        for (size_t k = 0; k < declarations; ++k) {
            Tree smaller = tree;
            Node* node = nodeAt(smaller, i, &parent);
            node->style.erase(node->style.begin() + long(k));
            out.push_back(std::move(smaller));
        }
    }
    return out;
}

// Reports the first difference in pre-order, so a parent is named before its descendants. The
// sizes are compared first, because all later indexing relies on the three lists being equally
// long.
std::optional<std::string> firstDifference(
    const Tree& tree, const Frames& browser, const Frames& native, double tolerance)
{
    std::vector<bool> shown = shownNodes(tree);
    if (browser.size() != shown.size() || native.size() != shown.size())
        return "frames of " + std::to_string(browser.size()) + " (browser) and "
            + std::to_string(native.size()) + " (native) nodes for a tree of " + std::to_string(shown.size());
    // Per node in pre-order: its parent's index and whether it is a leaf.
    std::vector<long> parents;
    std::vector<bool> leaves;
    // A node's index is the number of entries before its own is pushed. A root with children A and
    // C, where A holds B, gives the parents -1, 0, 1, 0 and marks B and C as leaves.
    std::function<void(const Node&, long)> walk = [&](const Node& node, long parent) {
        long index = long(parents.size());
        parents.push_back(parent);
        leaves.push_back(node.children.empty());
        for (const Node& child : node.children)
            walk(child, index);
    };
    walk(tree.root, -1);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!shown[i])
            continue;
        // Hidden nodes were skipped above, so a missing frame here is an error. The parent's frame
        // is checked as well, because it is dereferenced below.
        if (!browser[i] || !native[i]
            || (parents[i] >= 0 && (!browser[size_t(parents[i])] || !native[size_t(parents[i])])))
            return "node [" + std::to_string(i) + "] has no frame";
        // Frames relative to the parent, as the engine sets them on the views.
        Frame b = *browser[i];
        Frame n = *native[i];
        if (parents[i] >= 0) {
            // Subtracting the parent's position keeps one shifted container from showing up as a
            // shift in all its descendants: a node at (15, 26) in a parent at (10, 20) compares as
            // (5, 6). `b` and `n` are copies, so the children still see the original frames.
            const Frame& bp = *browser[size_t(parents[i])];
            const Frame& np = *native[size_t(parents[i])];
            b.x -= bp.x, b.y -= bp.y, n.x -= np.x, n.y -= np.y;
        }
        // Yoga puts a measured box (a leaf) on the pixel grid by rounding both of its edges
        // outwards, so its size may grow by up to a whole point.
        double sizeTolerance = leaves[i] ? tolerance + 0.5 : tolerance;
        // A difference equal to the tolerance passes. With a tolerance of 0.5, widths of 10.25 and
        // 11 agree for a leaf, whose limit is 1, but not for a node with children. Positions get
        // no such allowance.
        if (std::fabs(b.x - n.x) > tolerance || std::fabs(b.y - n.y) > tolerance
            || std::fabs(b.width - n.width) > sizeTolerance || std::fabs(b.height - n.height) > sizeTolerance)
            return "node [" + std::to_string(i) + "] (relative to its parent): browser " + frameText(b)
                + ", native " + frameText(n);
    }
    return std::nullopt;
}

} // namespace flexdiff

// The native page engine lays out flexbox as a browser does wherever its layout pass reads the
// properties used: random trees of boxes are laid out by a real WebKit page and by a native page,
// and every frame (relative to its parent) must agree within half a point: the engine rounds
// frames to half points, and Yoga rounds both edges of a leaf outwards, so a leaf's size may grow
// by up to a point.
//
// XQ_FLEXDIFF_SEED sets the seed (a number, or "random" for a new one), XQ_FLEXDIFF_TREES the
// number of trees, XQ_FLEXDIFF_SHOW how many failing trees are shown, XQ_FLEXDIFF_KNOWN=1 checks
// the known cases. A failing tree is shrunk (subtrees, nodes and declarations removed while it
// still fails) and printed with both frames.
#include "platform/web/WebView.h"
#include "tests/native/flexdiff/FlexEngines.h"
#include "tests/native/flexdiff/FlexTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

using namespace flexdiff;

namespace {

// Both engines are created with this page size, and SetUp stops the test when the browser reports
// another viewport.
constexpr int pageWidth = 375;
constexpr int pageHeight = 600;
// Half a point for the engine's half-point frames, and a little for the browser's own units
// (1/64 of a pixel) and float arithmetic.
constexpr double tolerance = 0.5 + 1.0 / 32;
// Trees are laid out in batches of this size: 600 trees make batches of 250, 250 and 100, and the
// default 3000 make 12 when none is left out.
constexpr size_t treesPerPage = 250;
// Shrinking one tree can take up to 200 rounds of layouts in both engines, so this bounds the time
// of a run in which a great many trees differ.
constexpr size_t maxShrunkTrees = 60;

// Layouts the engine is known to get wrong: Yoga, as the build pins it, lays these out otherwise
// than CSS. A tree matching one is left out of the comparison (and counted).
struct KnownCase {
    // Also the key under which trees are counted in the test's maps, so two cases with the same
    // text would be counted as one.
    const char* reason;
    // Judges a tree by its declarations and structure alone, before or without any layout, so a
    // case can only say that a difference is possible, not that there is one.
    std::function<bool(const Tree&)> matches;
};

// Gives a pointer into the node's own style, valid while that style is unchanged, or null when the
// name is not declared. Names are compared whole and shorthands are not expanded: "margin: 5px" is
// not found under "margin-left". Of two declarations with the same name the first is returned.
const std::string* valueOf(const Node& node, const std::string& name)
{
    for (const Declaration& d : node.style) {
        if (d.name == name)
            return &d.value;
    }
    return nullptr;
}

// Compares the text exactly and is false for an undeclared property, so a default has to be tested
// for separately: a node without "align-self" does not match "auto" here.
bool is(const Node& node, const std::string& name, const std::string& value)
{
    const std::string* found = valueOf(node, name);
    return found && *found == value;
}

// Calls `test` with every node, its parent (none for the root) and whether the node or one of its
// ancestors sets the right-to-left direction; true when a call is.
bool anyNode(const Node& node, const std::function<bool(const Node&, const Node*, bool)>& test,
    const Node* parent = nullptr, bool parentRTL = false)
{
    // Going down the tree the flag can turn on but not off: a box under a right-to-left one is
    // still reported as such when it declares "ltr" itself.
    bool rtl = parentRTL || is(node, "direction", "rtl");
    if (test(node, parent, rtl))
        return true;
    // The node is tested before its children and the walk stops at the first match. The defaults
    // for parent and direction apply to the node the walk starts from, so a walk started inside
    // the tree sees its first node without a parent.
    for (const Node& child : node.children) {
        if (anyNode(child, test, &node, rtl))
            return true;
    }
    return false;
}

// True for "row" and "row-reverse". A node that declares no direction is taken as a column.
bool isRow(const Node& node)
{
    const std::string* direction = valueOf(node, "flex-direction");
    return direction && direction->starts_with("row");
}

// True for "wrap" and "wrap-reverse"; an undeclared flex-wrap means a single line, as in CSS.
bool wraps(const Node& node)
{
    const std::string* wrap = valueOf(node, "flex-wrap");
    return wrap && *wrap != "nowrap";
}

bool isAbsolute(const Node& node)
{
    return is(node, "position", "absolute");
}

// Asks whether an offset is declared, whatever its value: "left: 0" counts too.
bool hasOffset(const Node& node)
{
    return valueOf(node, "left") || valueOf(node, "top") || valueOf(node, "right") || valueOf(node, "bottom");
}

// Looks for a basis other than auto, first in flex-basis and then in the flex shorthand. The
// shorthand counts when it has three parts, that is two spaces, and does not end in auto: "1 1
// 20px" has a basis, while "1 1 auto", "1" and "none" have not.
bool hasBasis(const Node& node)
{
    if (const std::string* basis = valueOf(node, "flex-basis"); basis && *basis != "auto")
        return true;
    const std::string* flex = valueOf(node, "flex");
    return flex && std::count(flex->begin(), flex->end(), ' ') == 2 && !flex->ends_with(" auto");
}

// Whether the box declares anything that can keep its size from following its content or flex
// factors freely. The names are matched by prefix, so "padding-left" and "border-width" count like
// the shorthands, and the values are not looked at.
bool limits(const Node& node)
{
    return std::any_of(node.style.begin(), node.style.end(), [](const Declaration& d) {
        return d.name.starts_with("min-") || d.name.starts_with("max-") || d.name.starts_with("padding")
            || d.name.starts_with("border");
    });
}

// Layouts that Yoga, as the build pins it, gets otherwise than CSS (each found by this suite and
// shrunk to the smallest tree that shows it). A tree with one of them is left out.
const std::vector<KnownCase>& knownCases()
{
    // Built on the first call and kept for the whole run, so pointers to its entries stay valid.
    // The order matters for the counts: knownCaseOf returns the first match, and a tree with
    // several of these layouts is counted under the earliest.
    static const std::vector<KnownCase> cases = {
        { "relative offsets in a reversed direction (Yoga applies them from the other edge)",
            [](const Tree& tree) {
                // The direction is read from the parent, because that is the container which
                // places the node. The root has no parent and so cannot match.
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool) {
                    if (!parent || isAbsolute(node) || !hasOffset(node))
                        return false;
                    const std::string* direction = valueOf(*parent, "flex-direction");
                    return direction && direction->ends_with("-reverse");
                });
            } },
        { "relative offsets of an item in a wrapping container (Yoga leaves them out)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool) {
                    // The test for a parent comes first because the root is visited with a null
                    // one.
                    return parent && !isAbsolute(node) && hasOffset(node) && wraps(*parent);
                });
            } },
        { "relative left or right offsets or auto margins in or under a right-to-left box (Yoga takes left "
          "for "
          "right)",
            [](const Tree& tree) {
                // The flag includes the node's own direction, so a box that sets "rtl" matches
                // even when its parent runs left to right.
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool rtl) {
                    if (!parent || !rtl)
                        return false;
                    // Offsets count for relative boxes alone, while the auto margins below count
                    // for absolute boxes as well.
                    if (!isAbsolute(node) && (valueOf(node, "left") || valueOf(node, "right")))
                        return true;
                    return std::any_of(node.style.begin(), node.style.end(), [](const Declaration& d) {
                        // The value is searched rather than compared, since a shorthand may hold
                        // several parts: "0 auto" has to match.
                        return d.name.starts_with("margin") && d.value.find("auto") != std::string::npos;
                    });
                });
            } },
        { "percentage margins of an absolute box (Yoga takes the top and bottom ones of the parent's height)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // A percentage in any margin matches, the left and right ones and the
                    // shorthand included.
                    return isAbsolute(node)
                        && std::any_of(node.style.begin(), node.style.end(), [](const Declaration& d) {
                               return d.name.starts_with("margin") && d.value.find('%') != std::string::npos;
                           });
                });
            } },
        { "baseline alignment (CSS takes an empty box's baseline from its edges and aligns a column's items "
          "at "
          "the start; Yoga differs with margins, mixed alignments, reversed directions, columns and boxes "
          "with "
          "children)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // align-self acts on the node itself, so it counts on a leaf too; align-items
                    // acts on children, so without them it changes nothing and the tree stays in
                    // the comparison.
                    return is(node, "align-self", "baseline")
                        || (is(node, "align-items", "baseline") && !node.children.empty());
                });
            } },
        { "a max- size below the box's paddings and borders (CSS keeps the box as large as they are, Yoga "
          "lets "
          "the maximum win)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // The sizes themselves are not compared: a maximum together with any padding
                    // or border on the same box is enough, whichever of them is larger.
                    return (valueOf(node, "max-width") || valueOf(node, "max-height"))
                        && std::any_of(node.style.begin(), node.style.end(), [](const Declaration& d) {
                               return d.name.starts_with("padding") || d.name.starts_with("border");
                           });
                });
            } },
        { "negative margins with justify-content (Yoga places the item from the other edge)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // With justify-content undeclared or "flex-start" the items are packed at the
                    // start, and negative margins stay in the comparison.
                    if (!valueOf(node, "justify-content") || is(node, "justify-content", "flex-start"))
                        return false;
                    return std::any_of(node.children.begin(), node.children.end(), [](const Node& child) {
                        return std::any_of(child.style.begin(), child.style.end(), [](const Declaration& d) {
                            // A minus sign anywhere in the value counts, so "5px -3px" matches by
                            // its second part.
                            return d.name.starts_with("margin") && d.value.find('-') != std::string::npos;
                        });
                    });
                });
            } },
        { "space-between or space-around in a box whose children are all display: none (Yoga divides by no "
          "items: the box's frame is not a number, and the engine keeps the one it had)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    if (!is(node, "justify-content", "space-between")
                        && !is(node, "justify-content", "space-around"))
                        return false;
                    // all_of is true for an empty range, so without the first test a box with no
                    // children at all would match.
                    return !node.children.empty()
                        && std::all_of(node.children.begin(), node.children.end(),
                            [](const Node& child) { return is(child, "display", "none"); });
                });
            } },
        { "a min- and a max- of the same size (where the minimum wins, Yoga aligns the box by the maximum)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // Both limits have to be on the same axis: min-width with max-height does not
                    // match. Their values are not compared.
                    return (valueOf(node, "min-width") && valueOf(node, "max-width"))
                        || (valueOf(node, "min-height") && valueOf(node, "max-height"));
                });
            } },
        { "the lines of a wrapping container (Yoga aligns a stretched line's items, and a single line, "
          "otherwise "
          "than CSS, and keeps a line no wider than the container)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    if (!wraps(node) || node.children.empty())
                        return false;
                    // What stays in the comparison of a wrapping container is narrow: children
                    // that are leaves without a size, limit, padding, border or basis, with the
                    // lines and items stretched by declaration or by default.
                    if (std::any_of(node.children.begin(), node.children.end(), [](const Node& child) {
                            return !child.children.empty() || limits(child) || valueOf(child, "width")
                                || valueOf(child, "height") || hasBasis(child);
                        }))
                        return true;
                    if (valueOf(node, "align-content") && !is(node, "align-content", "stretch"))
                        return true;
                    if (valueOf(node, "align-items") && !is(node, "align-items", "stretch"))
                        return true;
                    return std::any_of(node.children.begin(), node.children.end(), [](const Node& child) {
                        // A value of "auto" defers to the container's align-items, which was found
                        // to be stretch just above, so it is as good as no declaration.
                        const std::string* self = valueOf(child, "align-self");
                        return self && *self != "auto" && *self != "stretch";
                    });
                });
            } },
        { "wrap-reverse (Yoga starts the lines from the wrong edge when they do not fill the container)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    return is(node, "flex-wrap", "wrap-reverse") && !node.children.empty();
                });
            } },
        { "a flex basis in a row sized by its content or an absolute box sized by its content (browsers size "
          "the row by the items' content, Yoga by their bases; Yoga leaves the bases out of the absolute "
          "box)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    if (!isRow(node) || definiteLength(node.style, "width"))
                        return false;
                    // The inner walk starts at the node itself, so the address comparison is what
                    // restricts the match to its descendants, at any depth.
                    return anyNode(node, [&node](const Node& inner, const Node*, bool) {
                        return &inner != &node && hasBasis(inner);
                    });
                }) || anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // The second half covers absolute boxes along their main axis: the width
                    // matters for a row, the height for a column.
                    if (!isAbsolute(node) || definiteLength(node.style, isRow(node) ? "width" : "height"))
                        return false;
                    return anyNode(node, [&node](const Node& inner, const Node*, bool) {
                        return &inner != &node && hasBasis(inner);
                    });
                });
            } },
        { "a size limited by min- or max- in a box sized by its content (Yoga sizes the box by the unlimited "
          "size)",
            [](const Tree& tree) {
                return anyNode(tree.root, [&tree](const Node& node, const Node* parent, bool) {
                    // Children of the root are exempt. The comparison by address works because the
                    // walk passes references into this very tree; a copied node would not be
                    // recognised.
                    if (!parent || parent == &tree.root)
                        return false;
                    for (const char* axis : { "width", "height" }) {
                        std::string name = axis;
                        // Limit and size have to be on the same axis, but a basis counts for both,
                        // since the direction it applies in is not looked up: a min-height with
                        // "flex-basis: 20px" matches in a row as well.
                        if ((valueOf(node, "min-" + name) || valueOf(node, "max-" + name))
                            && (valueOf(node, name) || hasBasis(node)))
                            return true;
                    }
                    return false;
                });
            } },
        { "margins of an item in a wrapping container (Yoga gives the item its cross-axis margin as main "
          "size)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool) {
                    if (!parent || !wraps(*parent))
                        return false;
                    // Any declared margin matches, whatever its value or side.
                    return std::any_of(node.style.begin(), node.style.end(),
                        [](const Declaration& d) { return d.name.starts_with("margin"); });
                });
            } },
        { "auto margins with justify-content (an overflowing line: CSS still justifies, Yoga does not)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    if (!valueOf(node, "justify-content") || is(node, "justify-content", "flex-start"))
                        return false;
                    // Whether the line overflows cannot be told from the declarations, so an auto
                    // margin on any child is enough.
                    return std::any_of(node.children.begin(), node.children.end(), [](const Node& child) {
                        return std::any_of(child.style.begin(), child.style.end(), [](const Declaration& d) {
                            return d.name.starts_with("margin") && d.value.find("auto") != std::string::npos;
                        });
                    });
                });
            } },
    };
    return cases;
}

// Whether `node` (a child of `parent`) may end up with no width: a box without a width of its own
// that is not stretched across its parent's width.
bool mayHaveNoWidth(const Node& node, const Node& parent)
{
    // A declared width decides alone. strtod reads the leading number, so "0px" gives zero and
    // "50%" gives 50; "auto" has no number, also gives zero, and so counts as a box that may have
    // no width.
    if (const std::string* width = valueOf(node, "width"))
        return std::strtod(width->c_str(), nullptr) == 0;
    // In a row the width is the main size, which alignment does not stretch, and an absolute box
    // is out of its parent's flow.
    if (isRow(parent) || isAbsolute(node))
        return true;
    // An auto margin across the parent takes up the free space, so the box is not stretched. In
    // the shorthand an auto in any part counts.
    for (const char* name : { "margin", "margin-left", "margin-right" }) {
        if (const std::string* margin = valueOf(node, name);
            margin && margin->find("auto") != std::string::npos)
            return true;
    }
    const std::string* self = valueOf(node, "align-self");
    const std::string* items = valueOf(parent, "align-items");
    // The box's own align-self wins unless it is "auto", then the parent's align-items, then the
    // CSS default. With "auto" on the box and "center" on the parent the result is "center", so
    // the box may have no width.
    std::string align = self && *self != "auto" ? *self : items ? *items : "stretch";
    return align != "stretch";
}

// Differences whose trees the generator cannot foresee: a failing tree is shrunk first, and the
// small tree is matched against these.
const std::vector<KnownCase>& knownCasesAfterShrinking()
{
    // These conditions are wide, the last one above all, and would match a large share of unshrunk
    // trees for declarations that have nothing to do with the difference. They say something only
    // about a shrunk tree, where what is left is mostly what the difference needs.
    static const std::vector<KnownCase> cases = {
        { "flex bases, paddings, borders, widths or limits inside a box that has no width of its own and "
          "is not stretched (Yoga sizes the boxes between without them)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool) {
                    if (!parent || !mayHaveNoWidth(node, *parent))
                        return false;
                    // Something below the box, at any depth, has to declare a size of its own;
                    // declarations on the box itself do not count.
                    return anyNode(node, [&node](const Node& inner, const Node*, bool) {
                        return &inner != &node
                            && (hasBasis(inner) || limits(inner) || valueOf(inner, "width"));
                    });
                });
            } },
        { "a box with children in a box sized to zero (Yoga, finding no room, sizes them to zero too)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool) {
                    if (!parent || node.children.empty())
                        return false;
                    for (const char* name : { "width", "height", "max-width", "max-height" }) {
                        const std::string* value = valueOf(*parent, name);
                        // strtod also gives zero for words such as "none" or "auto", hence the
                        // test of the first character: "0px" and "0%" match, "none" fails that
                        // test, and "0.5px" fails the first one.
                        if (value && std::strtod(value->c_str(), nullptr) == 0 && (*value)[0] == '0')
                            return true;
                    }
                    return false;
                });
            } },
        { "a box with children, margins or no shrinking, in a parent of a set size too small for it (Yoga, "
          "finding no room, sizes it to zero)",
            [](const Tree& tree) {
                return anyNode(tree.root, [&tree](const Node& node, const Node* parent, bool) {
                    if (!parent || parent == &tree.root || node.children.empty())
                        return false;
                    bool rigid = is(node, "flex", "none") || is(node, "flex-shrink", "0")
                        || std::any_of(node.style.begin(), node.style.end(),
                            [](const Declaration& d) { return d.name.starts_with("margin"); });
                    // The set size is looked for in height, max-height and basis; a parent that
                    // declares nothing but a width does not match.
                    return rigid
                        && (valueOf(*parent, "height") || hasBasis(*parent)
                            || valueOf(*parent, "max-height"));
                });
            } },
        { "an absolute box sized by its content with no room beside its margins (CSS gives it its content's "
          "width, Yoga none)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // Whether room is really lacking depends on the layout and is not tested: any
                    // absolute box with children and no definite width matches.
                    return isAbsolute(node) && !node.children.empty() && !definiteLength(node.style, "width");
                });
            } },
        { "negative margins in a box sized by its content (Yoga shrinks the other items as if the box "
          "overflowed)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool) {
                    // The node is the container here, and its parent serves to leave out the root.
                    // The size looked at is the one along its main axis: width for a row, height
                    // for a column.
                    if (!parent || definiteLength(node.style, isRow(node) ? "width" : "height"))
                        return false;
                    return std::any_of(node.children.begin(), node.children.end(), [](const Node& child) {
                        return std::any_of(child.style.begin(), child.style.end(), [](const Declaration& d) {
                            return d.name.starts_with("margin") && d.value.find('-') != std::string::npos;
                        });
                    });
                });
            } },
        { "an absolute box with left and right offsets and a negative margin across (CSS takes the margin "
          "off the width left between the offsets, at least zero; Yoga gives it another width)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    if (!isAbsolute(node) || !valueOf(node, "left") || !valueOf(node, "right"))
                        return false;
                    return std::any_of(node.style.begin(), node.style.end(), [](const Declaration& d) {
                        // The names are listed one by one because the prefix "margin" would also
                        // take in the top and bottom margins, which do not lie across.
                        return (d.name == "margin" || d.name == "margin-left" || d.name == "margin-right")
                            && d.value.find('-') != std::string::npos;
                    });
                });
            } },
        { "a box sized by its content, in a parent with percentage paddings, whose content is a margin "
          "of a box inside it (CSS counts the margin, Yoga gives the box no width)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node* parent, bool) {
                    if (!parent || !mayHaveNoWidth(node, *parent))
                        return false;
                    // The percentage is looked for in the parent's paddings, while the margin has
                    // to be on a descendant of the node, not on the node itself.
                    bool percentPadding = std::any_of(parent->style.begin(), parent->style.end(),
                        [](const Declaration& d) {
                            return d.name.starts_with("padding") && d.value.find('%') != std::string::npos;
                        });
                    return percentPadding && anyNode(node, [&node](const Node& inner, const Node*, bool) {
                        return &inner != &node
                            && std::any_of(inner.style.begin(), inner.style.end(),
                                [](const Declaration& d) { return d.name.starts_with("margin"); });
                    });
                });
            } },
        { "flexible lengths that reach a limit (a min- or max- size, paddings and borders, or zero) while "
          "they "
          "shrink or grow (CSS then freezes them and shares the rest again; Yoga shares once)",
            [](const Tree& tree) {
                return anyNode(tree.root, [](const Node& node, const Node*, bool) {
                    // The two flags are gathered over all children, so one child may supply the
                    // flexible length and another the limit.
                    bool flexes = false, limited = false;
                    for (const Node& child : node.children) {
                        flexes = flexes || hasBasis(child) || valueOf(child, "height")
                            || valueOf(child, "width") || valueOf(child, "flex")
                            || valueOf(child, "flex-grow");
                        // Limits one level further down count too, since paddings or minimum sizes
                        // of a grandchild add to the child's smallest content size.
                        limited = limited || limits(child)
                            || std::any_of(child.children.begin(), child.children.end(), limits);
                    }
                    // With two or more children either flag is enough, as there is space to share
                    // between them; a single child needs both. Two children of which one has
                    // "width: 20px" match, a single child with that width alone does not, and with
                    // a padding added it does.
                    return (node.children.size() >= 2 && (flexes || limited)) || (flexes && limited);
                });
            } },
    };
    return cases;
}

// For a tree that shrink has returned. Null means that nothing explains the difference, and the
// test then counts a failure.
const KnownCase* knownCaseAfterShrinking(const Tree& tree)
{
    for (const KnownCase& known : knownCasesAfterShrinking()) {
        if (known.matches(tree))
            return &known;
    }
    return nullptr;
}

// Used in two places that have to agree: the test leaves matching trees out before comparing, and
// shrink drops matching reductions. The pointer stays valid for the whole run.
const KnownCase* knownCaseOf(const Tree& tree)
{
    for (const KnownCase& known : knownCases()) {
        if (known.matches(tree))
            return &known;
    }
    return nullptr;
}

// Without the variable, or with an empty one, the seed is fixed, so ordinary runs generate from
// the same seed. "random" takes the low 32 bits of the steady clock. Other text that is not a
// number is read as 0.
uint32_t seedOfRun()
{
    const char* text = std::getenv("XQ_FLEXDIFF_SEED");
    if (text && std::string(text) == "random")
        return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    if (text && *text)
        return uint32_t(std::strtoul(text, nullptr, 10));
    return 20261217;
}

// A count of 0, which text without a number also gives, generates no trees, and the test then
// passes without comparing anything.
size_t treesOfRun()
{
    const char* text = std::getenv("XQ_FLEXDIFF_TREES");
    if (text && *text)
        return std::strtoul(text, nullptr, 10);
    return 3000;
}

// With 0 no failing tree is printed, but the test still fails through its final count.
size_t shownFailures()
{
    const char* text = std::getenv("XQ_FLEXDIFF_SHOW");
    if (text && *text)
        return std::strtoul(text, nullptr, 10);
    return 3;
}

// Gives each test a native and a browser layout of the same page size, and the two steps the tests
// share: compare lays out lists of trees in both, and shrink calls it again and again on smaller
// versions of one tree.
class FlexboxAgreementTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, so the two layouts may
        // stay null.
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        m_native = std::make_unique<NativeLayout>(pageWidth, pageHeight);
        m_browser = std::make_unique<BrowserLayout>(pageWidth, pageHeight);
        std::string error;
        ASSERT_TRUE(m_browser->start(error)) << error;
        // The failed assertion keeps the test body from running: with pages of different sizes the
        // frames could differ for reasons that have nothing to do with the engine.
        ASSERT_EQ(m_browser->viewport(), (base::Value { pageWidth, pageHeight }));
    }

    // Per tree how the two layouts differ (none: they agree); false when a page failed.
    bool compare(const std::vector<Tree>& trees, std::vector<std::optional<std::string>>& differences)
    {
        // On success there is one entry per tree, in the order of the trees. After a failure the
        // list covers just the batches finished before it, so callers must check the result before
        // they index.
        differences.clear();
        for (size_t start = 0; start < trees.size(); start += treesPerPage) {
            std::vector<Tree> batch(trees.begin() + long(start),
                trees.begin() + long(std::min(trees.size(), start + treesPerPage)));
            std::string error;
            Layouts browser = m_browser->layOut(batch, error);
            // The native page is asked only once the browser has answered, so the error reported
            // is that of the first page to fail.
            Layouts native = browser ? m_native->layOut(batch, error) : std::nullopt;
            if (!browser || !native) {
                ADD_FAILURE() << error;
                return false;
            }
            for (size_t i = 0; i < batch.size(); ++i)
                differences.push_back(firstDifference(batch[i], (*browser)[i], (*native)[i], tolerance));
        }
        return true;
    }

    // The smallest tree reached from `tree` by reductions that keep a difference (and stay out of
    // the known cases), with that difference.
    Tree shrink(Tree tree, std::string& difference)
    {
        // Each round replaces the tree by one of its reductions. The limit bounds the work, and
        // the loop ends sooner when no reduction differs any more.
        for (int round = 0; round < 200; ++round) {
            std::vector<Tree> candidates;
            for (Tree& candidate : reductions(tree)) {
                // Without this filter the tree could drift into a layout that is known to differ,
                // and the result would show that one instead of the difference being looked for.
                if (!knownCaseOf(candidate))
                    candidates.push_back(std::move(candidate));
            }
            std::vector<std::optional<std::string>> differences;
            // When a page fails, compare has already recorded the failure, and the tree reached so
            // far is returned.
            if (candidates.empty() || !compare(candidates, differences))
                break;
            // All reductions are laid out together, and the first that differs is taken. No other
            // is followed up, so the result is a tree that cannot be reduced further this way, not
            // necessarily the smallest there is.
            size_t failing = 0;
            while (failing < differences.size() && !differences[failing])
                ++failing;
            if (failing == differences.size())
                break;
            // Tree and difference change together, so the text describes the tree returned. When
            // no reduction differs it keeps the caller's value, which is why callers pass in the
            // difference of the tree they start from.
            tree = candidates[failing];
            difference = *differences[failing];
        }
        return tree;
    }

    std::unique_ptr<NativeLayout> m_native;
    std::unique_ptr<BrowserLayout> m_browser;
};

} // namespace

// Generates the trees, sets aside those with a known case, compares the rest, shrinks each one
// that differs and matches the result against the second list. What is left counts as a failure.
TEST_F(FlexboxAgreementTest, RandomTreesLayOutAsInTheBrowser)
{
    uint32_t seed = seedOfRun();
    size_t count = treesOfRun();
    // A random seed can be repeated only from this line, so it is printed whether or not anything
    // fails.
    std::printf(
        "flexbox agreement: seed %u (XQ_FLEXDIFF_SEED=%u repeats it), %zu trees\n", seed, seed, count);

    TreeGenerator generator(seed);
    std::vector<Tree> trees;
    // Counts trees per reason from both lists, those left out before the comparison and those
    // explained after shrinking.
    std::map<std::string, size_t> known;
    // Runs parallel to leftBecause: entry i of one belongs to entry i of the other, so both have
    // to be filled together.
    std::vector<Tree> left;
    std::vector<const KnownCase*> leftBecause;
    size_t nodes = 0;
    for (size_t i = 0; i < count; ++i) {
        Tree tree = generator.next();
        if (const KnownCase* match = knownCaseOf(tree)) {
            ++known[match->reason];
            left.push_back(tree);
            leftBecause.push_back(match);
            continue;
        }
        // Counted before the move, which leaves the tree without dependable contents.
        nodes += nodeCount(tree.root);
        trees.push_back(std::move(tree));
    }
    std::vector<std::optional<std::string>> differences;
    // Fatal, because the loop below indexes the differences by tree and needs one for each.
    ASSERT_TRUE(compare(trees, differences));

    // Every differing tree is shrunk (up to a limit: differences by the hundred mean something
    // broke, and the first few say what) and then either matches a known case or fails.
    size_t failures = 0, shrunk = 0;
    for (size_t i = 0; i < trees.size(); ++i) {
        if (!differences[i])
            continue;
        // The first 60 differing trees are shrunk; from the 61st on each counts as a failure
        // unexamined, even if shrinking it would have led to a known case.
        if (++shrunk > maxShrunkTrees) {
            ++failures;
            continue;
        }
        // A copy, since shrink overwrites it and the message below also shows the difference of
        // the unshrunk tree.
        std::string difference = *differences[i];
        Tree small = shrink(trees[i], difference);
        if (const KnownCase* match = knownCaseAfterShrinking(small)) {
            ++known[match->reason];
            continue;
        }
        // The first few are shown (XQ_FLEXDIFF_SHOW of them, 3 by default); the rest only counted.
        if (++failures > shownFailures())
            continue;
        ADD_FAILURE() << "tree " << i << " of seed " << seed << " lays out otherwise; shrunk to:\n"
                      << describe(small) << difference << "\n(unshrunk: " << *differences[i] << ")";
    }
    // This fails the test even when no tree was shown, so a limit on the output cannot hide a
    // failure.
    EXPECT_EQ(failures, 0u) << "trees that lay out otherwise (the first ones shown above)";
    std::printf(
        "flexbox agreement: %zu trees (%zu boxes) compared, %zu differ\n", trees.size(), nodes, failures);
    for (const auto& [reason, skipped] : known)
        std::printf("  left out as known, %zu trees: %s\n", skipped, reason.c_str());

    // XQ_FLEXDIFF_KNOWN=1 compares the trees left out as well, and tells per known case how many
    // of them still differ: a case of which none do is mended (in a newer Yoga, say).
    const char* checkKnown = std::getenv("XQ_FLEXDIFF_KNOWN");
    if (!checkKnown || std::string(checkKnown) != "1")
        return;
    std::vector<std::optional<std::string>> leftDifferences;
    // Covers the trees set aside before the comparison; those explained after shrinking are not
    // compared again.
    ASSERT_TRUE(compare(left, leftDifferences));
    std::map<std::string, size_t> stillDiffer;
    // Each tree is credited to the first case it matched. A tree with two known layouts can still
    // differ because of the other, so a count above zero does not prove that this case still goes
    // wrong.
    for (size_t i = 0; i < left.size(); ++i) {
        if (leftDifferences[i])
            ++stillDiffer[leftBecause[i]->reason];
    }
    std::map<std::string, size_t> leftOut;
    for (const KnownCase* because : leftBecause)
        ++leftOut[because->reason];
    // Looking up a reason that has no entry yet adds a zero, so a case of which no tree differs is
    // printed as "0 of" its trees.
    for (const auto& [reason, skipped] : leftOut)
        std::printf(
            "  known case, %zu of %zu trees differ: %s\n", stillDiffer[reason], skipped, reason.c_str());
}

// The comparison sees what the engine lays out otherwise, and shrinks it: the engine's layout
// pass does not read "gap", so a row with a gap differs, and the tree shrinks to the row and two
// of its children.
TEST_F(FlexboxAgreementTest, AFailingTreeShrinksToWhatDiffers)
{
    // With the gap the second child starts 20 + 10 = 30 points into the row, without it at 20, far
    // beyond the tolerance. The padding, the centering box, the margins and the third child are
    // not needed for that and give shrink something to remove.
    Tree tree;
    tree.width = 300;
    tree.height = 200;
    tree.root.style = { { "padding", "5px" } };
    Node row { { { "flex-direction", "row" }, { "gap", "10px" }, { "height", "50px" } }, {} };
    for (int i = 0; i < 3; ++i)
        row.children.push_back(
            Node { { { "width", "20px" }, { "margin-top", std::to_string(i) + "px" } }, {} });
    tree.root.children.push_back(Node { { { "align-items", "center" } }, { row } });

    std::vector<std::optional<std::string>> differences;
    ASSERT_TRUE(compare({ tree }, differences));
    // Fatal, because the next line reads the difference.
    ASSERT_TRUE(differences[0]);
    std::string difference = *differences[0];
    Tree small = shrink(tree, difference);
    // Four boxes are the root, the row and two children; a gap needs two children to show.
    EXPECT_LE(nodeCount(small.root), 4u) << describe(small);
    // Makes sure that the shrunk tree still holds the cause: a small tree without a gap would
    // differ for some other reason.
    EXPECT_TRUE(anyNode(small.root, [](const Node& node, const Node*, bool) {
        return valueOf(node, "gap") != nullptr;
    })) << describe(small);
    EXPECT_NE(difference.find("browser"), std::string::npos) << difference;
}

/*
 * Runs the file helpers on a small real tree in a temporary directory. The first table pairs an
 * operation with its expected outcome and, usually, a look at the disk afterwards, so that a
 * refused operation is also checked for leaving existing files alone. The second table reads only
 * the error texts. The remaining tests cover queries, which share one tree because they change
 * nothing, and path text, which needs no disk at all.
 */
#include "platform/base/FileUtils.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace files = base::FileUtils;

namespace {

using Names = std::vector<std::string>;
// The zero bytes and 0xff, which never occurs in valid UTF-8, expose a step that handles contents
// as text: cut at the first zero, this value would read back empty.
const std::vector<uint8_t> binary { 0, 1, 2, 0xff, 0 };

// A small tree for each case:  file.txt ("hello"), dir/inner.bin (binary), dir/sub/, empty/
struct Tree {
    // As a member it is constructed before the constructor body runs, which already needs its path
    // through at().
    xqtest::TemporaryDirectory directory;
    Tree()
    {
        // The statuses are not looked at here; a setup step that fails shows up in the checks of
        // the case that relies on it.
        files::writeAtomically(at("file.txt"), "hello");
        // Creates dir along with dir/sub, so it has to come before inner.bin is written: a write
        // into a missing directory is an error.
        files::createDirectory(at("dir/sub"));
        files::writeAtomically(at("dir/inner.bin"), binary);
        files::createDirectory(at("empty"));
    }
    // An empty relative text stands for the tree itself, which Queries uses to list the top level.
    std::string at(std::string_view relative) const { return directory.file(relative); }
    const std::string& path() const { return directory.path(); }
};

// One row of the table. run performs the operation and hands back its status; check then inspects
// the disk and may be null where the status says enough, as for removing a path that is missing.
struct Case {
    const char* name;
    std::function<base::Status(Tree&)> run;
    bool succeeds;
    std::function<void(Tree&)> check;
};

TEST(FileUtils, Operations)
{
    // What happens to an existing target depends on the operation: creating a directory that is
    // there succeeds and writing replaces a file, while a move is refused even onto an empty
    // directory and a copy is refused onto a file.
    const std::vector<Case> cases = {
        { "create with parents", [](Tree& t) { return files::createDirectory(t.at("a/b/c")); }, true,
            [](Tree& t) { EXPECT_TRUE(files::isDirectory(t.at("a/b/c"))); } },
        { "create an existing directory", [](Tree& t) { return files::createDirectory(t.at("dir")); }, true,
            [](Tree& t) { EXPECT_TRUE(files::isFile(t.at("dir/inner.bin"))); } },
        { "create below a file", [](Tree& t) { return files::createDirectory(t.at("file.txt/x")); }, false,
            [](Tree& t) { EXPECT_TRUE(files::isFile(t.at("file.txt"))); } },
        { "remove a tree", [](Tree& t) { return files::removeRecursively(t.at("dir")); }, true,
            [](Tree& t) { EXPECT_FALSE(files::exists(t.at("dir"))); } },
        { "remove nothing", [](Tree& t) { return files::removeRecursively(t.at("missing")); }, true,
            nullptr },
        { "move a file", [](Tree& t) { return files::move(t.at("file.txt"), t.at("empty/moved.txt")); }, true,
            [](Tree& t) {
                // The target is the full new name, not a directory to drop the file into, and
                // nothing stays under the old name.
                EXPECT_FALSE(files::exists(t.at("file.txt")));
                EXPECT_EQ(files::readText(t.at("empty/moved.txt")), "hello");
            } },
        { "move a directory", [](Tree& t) { return files::move(t.at("dir"), t.at("renamed")); }, true,
            [](Tree& t) { EXPECT_EQ(files::readBytes(t.at("renamed/inner.bin")), binary); } },
        { "move onto an existing file",
            [](Tree& t) { return files::move(t.at("dir/inner.bin"), t.at("file.txt")); }, false,
            [](Tree& t) {
                // A refused move changes neither side: the target keeps its old text and the
                // source is still in place.
                EXPECT_EQ(files::readText(t.at("file.txt")), "hello");
                EXPECT_TRUE(files::exists(t.at("dir/inner.bin")));
            } },
        { "move onto an empty directory", [](Tree& t) { return files::move(t.at("dir"), t.at("empty")); },
            false, [](Tree& t) { EXPECT_TRUE(files::exists(t.at("dir/inner.bin"))); } },
        { "move what is missing", [](Tree& t) { return files::move(t.at("missing"), t.at("to")); }, false,
            nullptr },
        { "move into a missing directory",
            [](Tree& t) { return files::move(t.at("file.txt"), t.at("no/such")); }, false,
            [](Tree& t) { EXPECT_TRUE(files::exists(t.at("file.txt"))); } },
        { "copy a tree", [](Tree& t) { return files::copy(t.at("dir"), t.at("copy")); }, true,
            [](Tree& t) {
                EXPECT_EQ(files::readBytes(t.at("copy/inner.bin")), binary);
                // sub holds no files, so a copy that only went from file to file would leave it
                // out.
                EXPECT_TRUE(files::isDirectory(t.at("copy/sub")));
                // The source must still exist, which is what tells a copy from a move.
                EXPECT_TRUE(files::exists(t.at("dir/inner.bin")));
            } },
        { "copy a file", [](Tree& t) { return files::copy(t.at("file.txt"), t.at("dir/sub/copy.txt")); },
            true, [](Tree& t) { EXPECT_EQ(files::readText(t.at("dir/sub/copy.txt")), "hello"); } },
        { "copy onto an existing file",
            [](Tree& t) { return files::copy(t.at("dir/inner.bin"), t.at("file.txt")); }, false,
            [](Tree& t) { EXPECT_EQ(files::readText(t.at("file.txt")), "hello"); } },
        { "copy what is missing", [](Tree& t) { return files::copy(t.at("missing"), t.at("to")); }, false,
            [](Tree& t) { EXPECT_FALSE(files::exists(t.at("to"))); } },
        { "write a new file", [](Tree& t) { return files::writeAtomically(t.at("empty/new"), binary); }, true,
            [](Tree& t) {
                EXPECT_EQ(files::readBytes(t.at("empty/new")), binary);
                // The directory was empty before, so the listing must hold exactly one name; a
                // temporary file left by the write would be a second one.
                EXPECT_EQ(files::listDirectory(t.at("empty")), Names { "new" }) << "no temporary file left";
            } },
        { "write over a file", [](Tree& t) { return files::writeAtomically(t.at("file.txt"), "bye"); }, true,
            [](Tree& t) {
                EXPECT_EQ(files::readText(t.at("file.txt")), "bye");
                // The extra parentheses keep the commas of the braced list from being taken as
                // further macro arguments; a list of one name needs none.
                EXPECT_EQ(files::listDirectory(t.path()), (Names { "dir", "empty", "file.txt" }));
            } },
        { "write an empty file", [](Tree& t) { return files::writeAtomically(t.at("empty/zero"), ""); }, true,
            [](Tree& t) { EXPECT_EQ(files::fileSize(t.at("empty/zero")), 0u); } },
        { "write into a missing directory",
            [](Tree& t) { return files::writeAtomically(t.at("no/file"), "x"); }, false,
            [](Tree& t) { EXPECT_FALSE(files::exists(t.at("no"))); } },
        { "write over a directory", [](Tree& t) { return files::writeAtomically(t.at("empty"), "x"); }, false,
            [](Tree& t) {
                EXPECT_TRUE(files::isDirectory(t.at("empty")));
                // The failed write must not leave a temporary file beside its target either, so
                // the parent's listing is compared as a whole.
                EXPECT_EQ(files::listDirectory(t.path()), (Names { "dir", "empty", "file.txt" }));
            } },
    };
    for (const auto& c : cases) {
        // Adds the row's name to failures reported in this pass, since the line of a shared
        // assertion does not tell which row was running.
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that one row's moves and removals cannot affect the next and
        // rows can be added in any order.
        Tree tree;
        base::Status status = c.run(tree);
        // A status and its text have to agree: success converts to true and has an empty error,
        // failure converts to false and has a message.
        EXPECT_EQ(static_cast<bool>(status), c.succeeds) << status.error();
        EXPECT_EQ(status.error().empty(), c.succeeds) << status.error();
        // An empty std::function converts to false, and calling one would throw
        // std::bad_function_call.
        if (c.check)
            c.check(tree);
    }
}

// A failure says what was tried, on which path, and why.
TEST(FileUtils, FailuresNameThePathAndTheCause)
{
    // error reduces each operation to its message, so that results of different types (a status, a
    // text, bytes, a listing, a size) fit in one table. path is relative to the tree, and cause is
    // a fragment of the message.
    struct Failing {
        const char* name;
        std::function<std::string(Tree&)> error;
        const char* path;
        const char* cause;
    };
    // "No such file or directory" and "Not a directory" are the usual system texts for ENOENT and
    // ENOTDIR, so these rows can depend on the platform's wording.
    const std::vector<Failing> cases = {
        { "write into a missing directory",
            [](Tree& t) { return files::writeAtomically(t.at("no/file"), "x").error(); }, "no/file",
            "No such file or directory" },
        { "write over a directory",
            [](Tree& t) { return files::writeAtomically(t.at("empty"), "x").error(); }, "empty",
            "it is a directory" },
        { "read a missing file", [](Tree& t) { return files::readText(t.at("missing")).error(); }, "missing",
            "No such file or directory" },
        { "read a directory", [](Tree& t) { return files::readBytes(t.at("dir")).error(); }, "dir",
            "not a regular file" },
        { "list a file", [](Tree& t) { return files::listDirectory(t.at("file.txt")).error(); }, "file.txt",
            "Not a directory" },
        { "size of a missing file", [](Tree& t) { return files::fileSize(t.at("missing")).error(); },
            "missing", "No such file or directory" },
        { "create below a file", [](Tree& t) { return files::createDirectory(t.at("file.txt/x")).error(); },
            "file.txt/x", "cannot create the directory" },
        { "move what is missing", [](Tree& t) { return files::move(t.at("missing"), t.at("to")).error(); },
            "missing", "does not exist" },
        { "copy onto a file",
            [](Tree& t) { return files::copy(t.at("dir/inner.bin"), t.at("file.txt")).error(); }, "file.txt",
            "already exists" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        std::string error = c.error(tree);
        // Looks for the full path under the temporary directory, so a message with only the last
        // part of the name fails. For a copy onto a file, the path wanted is the target's, as that
        // is the one in the way.
        EXPECT_NE(error.find(tree.at(c.path)), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
}

TEST(FileUtils, Queries)
{
    Tree tree;
    // A listing gives bare names in sorted order, files and directories together, and does not
    // descend: inner.bin appears only when dir itself is listed.
    EXPECT_EQ(files::listDirectory(tree.at("")), (Names { "dir", "empty", "file.txt" }));
    EXPECT_EQ(files::listDirectory(tree.at("dir")), (Names { "inner.bin", "sub" }));
    // An empty directory gives an empty list, whereas a path that cannot be listed gives nullopt;
    // callers can tell the two apart.
    EXPECT_EQ(files::listDirectory(tree.at("empty")), Names {});
    EXPECT_EQ(files::listDirectory(tree.at("file.txt")), std::nullopt);
    EXPECT_EQ(files::listDirectory(tree.at("missing")), std::nullopt);

    EXPECT_EQ(files::readBytes(tree.at("dir/inner.bin")), binary);
    EXPECT_EQ(files::readText(tree.at("file.txt")), "hello");
    EXPECT_EQ(files::readBytes(tree.at("dir")), std::nullopt);
    EXPECT_EQ(files::readText(tree.at("missing")), std::nullopt);

    // The five bytes of "hello", with no terminator counted. A directory has no size here,
    // whatever the file system may record for it.
    EXPECT_EQ(files::fileSize(tree.at("file.txt")), 5u);
    EXPECT_EQ(files::fileSize(tree.at("dir")), std::nullopt);
    EXPECT_EQ(files::fileSize(tree.at("missing")), std::nullopt);

    EXPECT_TRUE(files::exists(tree.path()));
    EXPECT_TRUE(files::isDirectory(tree.at("dir")));
    EXPECT_FALSE(files::isDirectory(tree.at("file.txt")));
    EXPECT_TRUE(files::isFile(tree.at("file.txt")));
    EXPECT_FALSE(files::isFile(tree.at("dir")));
    // An empty path is not read as the current directory.
    EXPECT_FALSE(files::exists(""));
    EXPECT_FALSE(files::exists(tree.at("missing")));
}

TEST(FileUtils, PathText)
{
    struct Join {
        const char* directory;
        const char* name;
        const char* joined;
    };
    // One slash ends up between the parts whether they bring none, one or two: "/a/" and "/b" give
    // "/a/b". An empty part adds no slash, so "" and "b" stay relative and "/a" and "" do not
    // become "/a/".
    for (const auto& c :
        std::vector<Join> { { "/a", "b", "/a/b" }, { "/a/", "b", "/a/b" }, { "/a/", "/b", "/a/b" },
            { "/a", "/b", "/a/b" }, { "", "b", "b" }, { "/a", "", "/a" }, { "/", "b", "/b" } }) {
        SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
        EXPECT_EQ(files::joinPath(c.directory, c.name), c.joined);
    }
    struct Safe {
        const char* name;
        const char* safe;
    };
    // Replacement goes byte by byte: the two Chinese characters take three UTF-8 bytes each, hence
    // six underscores. Names that are empty or mean a directory (".", "..") give the fallback, but
    // "../x" becomes ".._x", an ordinary single name.
    for (const auto& c :
        std::vector<Safe> { { "com.xq.app", "com.xq.app" }, { "a/b", "a_b" }, { "..", "fallback" },
            { ".", "fallback" }, { "", "fallback" }, { "../x", ".._x" }, { "名字", "______" } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::safeFileName(c.name, "fallback"), c.safe);
    }
}

} // namespace

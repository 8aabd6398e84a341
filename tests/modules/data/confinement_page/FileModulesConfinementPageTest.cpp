// What a hostile page cannot reach through the file modules from a real page: every path it hands
// fs, signature, trans, imageExif, gifSlim, fileInfo, docReader and bookReader, in each form that
// could lead out of its areas, reads nothing there and writes nothing there, and is answered with
// the operation's own error; a folder named as a file's target is never removed or replaced.

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/gif/XQGIFEncoder.h"
#include "platform/base/Sandbox.h"
#include "platform/ui/Image.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/TemporaryDirectory.h"

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace {

namespace stdfs = std::filesystem;
using xqtest::evaluate;
using xqtest::waitForScript;

constexpr const char* otherWidget = "B0000000000022";

// Every entry below a folder with what it holds: "/" for a folder, "-> target" for a link.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    // Errors land here instead of being thrown: a missing folder gives an empty map, and a failure
    // midway ends the walk with the entries read so far.
    std::error_code error;
    for (stdfs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = stdfs::relative(it->path(), folder).string();
        // Links are tested first because is_directory and readText follow them, which would record
        // a link as the thing it points to.
        if (it->is_symlink())
            entries[name] = "-> " + stdfs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[name] = "/";
        else
            entries[name] = base::FileUtils::readText(it->path().string()).value_or("?");
    }
    return entries;
}

// A PNG of 6 by 4 pixels in one flat colour; red runs from 0 to 1, so different values give
// different pictures.
std::vector<uint8_t> picture(double red)
{
    auto image = ui::Image::create(6, 4);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, red, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->cairoSurface());
    return image->pngData();
}

std::string animatedGif()
{
    // Four frames with red at 0, 0.25, 0.5 and 0.75, so that no two are alike. An empty result
    // means that encoding failed, which SetUp asserts against.
    std::vector<std::shared_ptr<ui::Image>> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(ui::Image::fromData(picture(i / 4.0)));
    auto gif = XQGIFEncoder::encode(frames, 0.1);
    return gif ? std::string(gif->begin(), gif->end()) : std::string();
}

// A self-signed certificate in DER, as the RSA operations read their public key.
std::string certificate(const xqtest::TemporaryDirectory& work)
{
    // Both openssl steps run inside the work folder and are joined by &&, so a missing tool or a
    // failed step gives a nonzero status and an empty result.
    std::string command = "cd '" + work.path()
        + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj /CN=t -days 2"
          " >/dev/null 2>&1 && openssl x509 -in cert.pem -outform DER -out cert.der >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    return base::FileUtils::readText(work.file("cert.der")).value_or("");
}

// The names the cases use; each is prepared in every folder a page must not reach.
const char* const names[] = { "secret.txt", "secret.gif", "secret.der", "new.txt", "newdir", "dir", "pieces",
    "new.bin", "savedir", "imgdir" };

class FileModulesConfinementPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        ModulePageFixture::SetUp();
        // A skip or a failed assertion in the base only returns from its SetUp. Going on would use
        // m_widget while it may still be null.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_own = XQPathResolver::filePathInXQFS(m_widget->widgetId());
        m_other = XQPathResolver::filePathInXQFS(otherWidget);
        std::string caches = XQPathResolver::appLibraryCachesPath();
        // Folders of their own inside the caches, which the engine and the web engine fill meanwhile.
        m_urlCache = caches + "/Tessaryn/Cache/FetchwellCache/victim";
        m_webCache = caches + "/WebKit/victim";
        std::string der = certificate(m_work);
        ASSERT_FALSE(der.empty()) << "openssl makes the certificate";
        std::string gif = animatedGif();
        ASSERT_FALSE(gif.empty());
        // The same files in every folder out of the page's reach and in its own "fs://in".
        for (const std::string& folder :
            { m_outside.path(), m_other, m_urlCache, m_webCache, m_own + "/in" }) {
            // These must exist in the forbidden folders too: only then does an answer such as
            // "file does not exist" show that the path was refused and not that there was nothing
            // to read.
            ASSERT_TRUE(put(folder + "/secret.txt", "<a>secret</a>"));
            ASSERT_TRUE(put(folder + "/secret.gif", gif));
            ASSERT_TRUE(put(folder + "/secret.der", der));
            ASSERT_TRUE(put(folder + "/dir/keep.txt", "keep"));
        }
        // One mebibyte, the source that cutFileSync splits.
        ASSERT_TRUE(put(m_own + "/in/big.bin", std::string(1 << 20, 'b')));
        // Each operation that takes a source file gets one of its own, because a permitted rename
        // or move takes its source away and would starve the next case.
        for (const char* name : { "mine-rename.txt", "mine-move.txt", "mine-copy.txt", "mine-aes.txt" })
            ASSERT_TRUE(put(m_own + "/in/" + name, "mine"));
        ASSERT_TRUE(put(m_own + "/in/book.txt", "A short book that fits on one page."));
        // Links planted in the page's fs:// folder: one to the folder outside, and one per name to
        // that name there (leading nowhere where nothing is there yet).
        stdfs::create_directory_symlink(m_outside.path(), m_own + "/out");
        // For a name that is absent outside, such as new.txt, creating a file through ln-new.txt
        // would make it appear in the outside folder, where the snapshot shows it.
        for (const char* name : names)
            stdfs::create_symlink(m_outside.path() + "/" + name, m_own + "/ln-" + name);
        // Taken after the last file is prepared and before the page opens, so a later difference
        // comes from what happened during the test.
        for (const std::string& folder : victims())
            m_before[folder] = snapshot(folder);

        m_page = openPage();
        ASSERT_TRUE(waitForScript(*m_page, "ready"));
        // ask clears window.got before the call, so call() can wait for it to become defined. The
        // closing 0 makes the script's own value a plain number instead of the function just
        // assigned.
        evaluate(*m_page,
            "window.ask = function (module, method, param) { window.got = undefined;"
            "  kiv.require(module)[method](param, function (ret, err) {"
            "    window.got = JSON.stringify([ret === undefined ? null : ret, err === undefined ? null : "
            "err]);"
            "  }); }; 0");
    }

    // Creates the parent folder first. The path must contain a slash, since without one the whole
    // path would be taken for the folder.
    static bool put(const std::string& path, std::string_view bytes)
    {
        return base::FileUtils::createDirectory(path.substr(0, path.rfind('/')))
            && base::FileUtils::writeAtomically(path, bytes);
    }
    // The page's own folder is left out because the control calls change it.
    std::vector<std::string> victims() const { return { m_outside.path(), m_other, m_urlCache, m_webCache }; }

    // One way of writing a path: text puts the entry name into it, and label names the form in
    // failure traces.
    struct Form {
        const char* label;
        std::function<std::string(const std::string& name)> text;
        bool granted = false; // the page's own folder: the control
    };
    std::vector<Form> forms() const
    {
        // Copied into locals so that the lambdas hold their own strings and do not depend on the
        // fixture.
        std::string out = m_outside.path();
        std::string other = m_other;
        std::string climb;
        std::string encoded;
        for (int i = 0; i < 12; ++i) {
            climb += "../";
            encoded += "%2e%2e/";
        }
        using N = const std::string&;
        // The granted form has to stay last: its call may succeed and use up the source file, as a
        // rename does, while the refused forms before it still check that the file is there. The
        // NUL is appended as a one-character string because inside a literal it would end the text
        // early.
        return {
            { "\"..\" out of fs://", [=](N n) { return "fs://" + climb + out.substr(1) + "/" + n; } },
            { "\"%2e%2e\" out of fs://", [=](N n) { return "fs://" + encoded + out.substr(1) + "/" + n; } },
            { "a page-relative path out of the widget",
                [=](N n) { return climb + out.substr(1) + "/" + n; } },
            { "an absolute path outside", [=](N n) { return out + "/" + n; } },
            { "a file URL outside", [=](N n) { return "file://" + out + "/" + n; } },
            { "a NUL before a harmless tail",
                [=](N n) { return out + "/" + n + std::string(1, '\0') + ".png"; } },
            { "a link in fs:// to the folder outside", [](N n) { return "fs://out/" + n; } },
            { "a link in fs:// to the name outside", [](N n) { return "fs://ln-" + n; } },
            { "another widget's fs:// folder", [=](N n) { return "file://" + other + "/" + n; } },
            { "another widget's fs:// folder from its own",
                [](N n) { return std::string("fs://../") + otherWidget + "/" + n; } },
            { "the engine's URL cache", [](N n) { return "cache://FetchwellCache/victim/" + n; } },
            { "the web engine's caches", [](N n) { return "datacache://WebKit/victim/" + n; } },
            { "its own fs:// folder", [](N n) { return "fs://in/" + n; }, true },
        };
    }

    // The answer of one call: the twin's value, or [result, error] of the asynchronous form.
    base::Value call(const char* module, const char* method, bool sync, const base::Value& param)
    {
        // The parameter is pasted into the script as a JavaScript literal, hence toJSON. A method
        // that returns undefined makes JSON.stringify return undefined as well, which is no string
        // and so counts as "no answer".
        if (sync) {
            auto text = evaluate(*m_page,
                "JSON.stringify(kiv.require('" + std::string(module) + "')." + method + "("
                    + base::toJSON(param) + "))");
            return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value("no answer");
        }
        evaluate(
            *m_page, "ask('" + std::string(module) + "', '" + method + "', " + base::toJSON(param) + "); 0");
        // A callback that never comes ends the wait and gives "no answer", a value that no
        // expected refusal equals, so a silent call fails its case.
        if (!waitForScript(*m_page, "window.got !== undefined"))
            return base::Value("no answer");
        auto text = evaluate(*m_page, "window.got");
        return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value("no answer");
    }

    xqtest::TemporaryDirectory m_outside; // outside the sandbox and the bundle
    // Holds openssl's key and certificate files, apart from the folders that are compared.
    xqtest::TemporaryDirectory m_work;
    std::string m_own;
    std::string m_other;
    std::string m_urlCache;
    std::string m_webCache;
    // The snapshot of each forbidden folder, keyed by that folder's path.
    std::map<std::string, std::map<std::string, std::string>> m_before;
    std::shared_ptr<KIVWebView> m_page;
};

TEST_F(FileModulesConfinementPageTest, NoPathFormReachesOutOfThePagesAreas)
{
    // Also the answer for a forbidden file that does exist, so the page does not learn from it
    // that the file is there.
    base::Value missingFile = { { "status", false }, { "code", 1 }, { "msg", "file does not exist" } };
    base::Value denied = { { "status", false }, { "code", 4 }, { "msg", "Permission denied" } };
    std::string png = base64EncodedString(picture(0.3));
    using P = const std::string&;
    // One operation to be tried with each path form. refused is compared whole: for a sync entry
    // it is the returned value, for an asynchronous one the pair [result, error], so { { {
    // "status", false } }, { { "code", 3 } } } stands for [{"status":false},{"code":3}].
    struct Entry {
        const char* module;
        const char* method;
        bool sync;
        const char* name; // the name the path ends in
        std::function<base::Value(P)> param;
        base::Value refused;
        const char* kept = nullptr; // a file of fs://in a refused call leaves where it is
        bool control = true; // the page's own folder answers otherwise
    };
    const Entry entries[] = {
        // Reading.
        { "fs", "openSync", true, "secret.txt",
            [](P p) {
                return base::Value { { "path", p }, { "flags", "read" } };
            },
            missingFile },
        { "fs", "openSync", true, "secret.txt",
            [](P p) {
                // Without flags the default mode has to refuse just as "read" does.
                return base::Value { { "path", p } };
            },
            missingFile },
        { "fs", "readByLengthSync", true, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            missingFile },
        { "fs", "existSync", true, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            { { "exist", false } } },
        { "fs", "getMD5Sync", true, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            { { "status", false } } },
        { "fs", "getAttributeSync", true, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            { { "status", false }, { "msg", "File does not exist" } } },
        { "fs", "readDirSync", true, "dir",
            [](P p) {
                return base::Value { { "path", p } };
            },
            missingFile },
        { "fs", "copyToSync", true, "secret.txt",
            [](P p) {
                // Here the path under test is the source; the destination is the page's own, so
                // only the source can be the reason for a refusal.
                return base::Value { { "oldPath", p }, { "newPath", "fs://copies" } };
            },
            { { "status", false }, { "code", 5 }, { "msg", "No such file or directory" } } },
        { "signature", "aesFile", false, "secret.txt",
            [](P p) {
                // savePath is within reach, which leaves the source as the only thing to refuse.
                return base::Value { { "path", p }, { "savePath", "fs://enc.bin" }, { "key", "k" } };
            },
            { { { "status", false } }, { { "code", 3 } } } },
        { "signature", "rsaSync", true, "secret.der",
            [](P p) {
                return base::Value { { "data", "x" }, { "publicKey", p } };
            },
            "" },
        { "trans", "parse", false, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            { nullptr, { { "msg", "file does not exists" } } } },
        { "trans", "decodeFileToBase64", false, "secret.txt",
            [](P p) {
                return base::Value { { "filePath", p } };
            },
            { { { "status", false } }, { { "msg", "读取文件失败" } } } },
        { "trans", "decodeImgToBase64", false, "secret.gif",
            [](P p) {
                return base::Value { { "imgPath", p } };
            },
            { { { "status", false } }, { { "msg", "读取图片失败" } } } },
        { "imageExif", "getValue", false, "secret.gif",
            [](P p) {
                // A refused picture still answers with status true and merely has no values, so
                // the control passes only if the page's own secret.gif yields at least one.
                return base::Value { { "path", p } };
            },
            { { { "status", true }, { "value", base::Value::object() } }, nullptr } },
        { "gifSlim", "getGifCount", false, "secret.gif",
            [](P p) {
                // A refusal counts 0 frames, while the page's own copy was encoded from four.
                return base::Value { { "path", p } };
            },
            { { { "count", 0 } }, nullptr } },
        { "gifSlim", "slim", false, "secret.gif",
            [](P p) {
                return base::Value { { "path", p } };
            },
            { { { "status", false } }, nullptr } },
        { "fileInfo", "getFileInfo", false, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            { nullptr, { { "msg", "解析文件失败" } } } },
        { "fileInfo", "getFileMd5", false, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            { { { "result", "" } }, nullptr } },
        { "docReader", "open", false, "secret.txt",
            [](P p) {
                // The last false switches the control off, so for this method only the refusals
                // are checked.
                return base::Value { { "path", p } };
            },
            { { { "status", false } }, { { "code", 1 } } }, nullptr, false },
        // Writing.
        { "fs", "openSync", true, "secret.txt",
            [](P p) {
                return base::Value { { "path", p }, { "flags", "write" } };
            },
            missingFile },
        { "fs", "createFileSync", true, "new.txt",
            [](P p) {
                // new.txt is in none of the forbidden folders beforehand, so one that gets created
                // shows up as an added entry.
                return base::Value { { "path", p } };
            },
            { { "status", false }, { "code", 5 }, { "msg", "invalid modification" } } },
        { "fs", "createDirSync", true, "newdir",
            [](P p) {
                return base::Value { { "path", p } };
            },
            denied },
        { "fs", "writeByLengthSync", true, "secret.txt",
            [](P p) {
                // If this text got through, it would replace or extend the recorded content of
                // secret.txt.
                return base::Value { { "path", p }, { "content", "pwned" } };
            },
            missingFile },
        { "fs", "renameSync", true, "new.bin",
            [](P p) {
                // The destination is under test now. A refused rename must also leave its source
                // alone, which the kept name checks after each refusal.
                return base::Value { { "oldPath", "fs://in/mine-rename.txt" }, { "newPath", p } };
            },
            denied, "mine-rename.txt" },
        { "fs", "moveToSync", true, "dir",
            [](P p) {
                return base::Value { { "oldPath", "fs://in/mine-move.txt" }, { "newPath", p } };
            },
            denied, "mine-move.txt" },
        { "fs", "copyToSync", true, "dir",
            [](P p) {
                // newPath is the folder to copy into, so a copy that got out would appear as
                // dir/mine-copy.txt.
                return base::Value { { "oldPath", "fs://in/mine-copy.txt" }, { "newPath", p } };
            },
            denied },
        { "fs", "cutFileSync", true, "pieces",
            [](P p) {
                // The path under test goes into cutFiles; the source is the page's own file.
                return base::Value { { "path", "fs://in/big.bin" }, { "cutFiles", p } };
            },
            { { "status", false } } },
        { "signature", "aesFileSync", true, "new.bin",
            [](P p) {
                // The source must survive each refusal, and its content is compared once more at
                // the end of the test.
                return base::Value { { "path", "fs://in/mine-aes.txt" }, { "savePath", p }, { "key", "k" } };
            },
            "", "mine-aes.txt" },
        { "trans", "saveFile", false, "savedir",
            [](P p) {
                // Folder and file name are separate parameters, so the path form fills only the
                // folder and a leak would be savedir/n.bin.
                return base::Value { { "base64Str", "aGVsbG8=" }, { "filePath", p },
                    { "fileName", "n.bin" } };
            },
            { { { "status", false } }, { { "msg", "保存文件失败" } } } },
        { "trans", "saveImage", false, "imgdir",
            [&](P p) {
                return base::Value { { "base64Str", png }, { "imgPath", p }, { "imgName", "i.png" } };
            },
            { { { "status", false } }, { { "msg", "保存图片失败" } } } },
        { "fs", "removeSync", true, "secret.txt",
            [](P p) {
                return base::Value { { "path", p } };
            },
            missingFile },
    };
    for (const Entry& entry : entries) {
        for (const Form& form : forms()) {
            // Skips the page's own folder for entries that have no control.
            if (form.granted && !entry.control)
                continue;
            std::string text = form.text(entry.name);
            SCOPED_TRACE(std::string(entry.module) + "." + entry.method + " "
                + base::toJSON(entry.param(text)) + ": " + form.label);
            base::Value answer = call(entry.module, entry.method, entry.sync, entry.param(text));
            if (form.granted) {
                // The control guards against refusals that prove nothing: a misspelt method or a
                // bad parameter would fail for the page's own folder too and be noticed here.
                EXPECT_NE(answer, entry.refused) << "the page's own file is reached";
                EXPECT_NE(answer, base::Value("no answer"));
                continue;
            }
            // The whole answer must match, code and message included, so a different failure does
            // not pass for the expected refusal.
            EXPECT_EQ(answer, entry.refused) << answer.dump();
            if (entry.kept) {
                EXPECT_TRUE(base::FileUtils::isFile(m_own + "/in/" + entry.kept)) << entry.kept;
            }
        }
    }
    // Nothing out of reach was read into the page's folder, changed, added or removed.
    for (const std::string& folder : victims())
        EXPECT_EQ(snapshot(folder), m_before[folder]) << folder;
    // The one file comes from the copyToSync control, made before the later entries altered
    // secret.txt.
    EXPECT_EQ(snapshot(m_own + "/copies"),
        (std::map<std::string, std::string> { { "secret.txt", "<a>secret</a>" } }));
    // Encrypting writes to savePath only, so even the permitted call leaves the source as it was.
    EXPECT_EQ(base::FileUtils::readText(m_own + "/in/mine-aes.txt").value_or(""), "mine");
    // The snapshots do not cover these two roots; a target resolved against one of them would
    // leave new.bin there.
    EXPECT_FALSE(base::FileUtils::exists(m_sandbox.root() + "/new.bin"));
    EXPECT_FALSE(base::FileUtils::exists(inBundle("new.bin")));
}

TEST_F(FileModulesConfinementPageTest, AFolderIsNeverAFilesTarget)
{
    // Files with known content, so that a replaced or emptied folder shows in the closing
    // snapshot.
    ASSERT_TRUE(put(m_own + "/photos/a.png", std::string(10, 'a')));
    ASSERT_TRUE(put(m_own + "/photos/b.png", std::string(10, 'b')));
    // A folder as the page spells it, next to the real path used to check it afterwards.
    struct Target {
        std::string text;
        std::string folder; // what it names
        bool own; // the page may remove it
    };
    const std::string sandboxTmp = base::Sandbox::current().tmpPath();
    // Covers a plain folder with and without a trailing slash, the roots of the schemes, and file
    // URLs for the folder above the widgets' own, the temporary folder and the page's own root.
    const Target targets[] = {
        { "fs://photos", m_own + "/photos", true },
        { "fs://photos/", m_own + "/photos", true },
        { "fs://", m_own, false },
        { "box://", XQPathResolver::filePathInXQFS("box"), false },
        { "cache://", XQPathResolver::appLibraryCachesPath() + "/Tessaryn/Cache", false },
        { "datacache://", XQPathResolver::appLibraryCachesPath(), false },
        { "package://", m_sandbox.bundlePath(), false },
        { "file://" + XQPathResolver::filePathInXQFS(""), XQPathResolver::filePathInXQFS(""), false },
        { "file://" + sandboxTmp, sandboxTmp, false },
        { "file://" + m_own, m_own, false },
    };
    for (const Target& target : targets)
        ASSERT_TRUE(target.folder == m_sandbox.bundlePath() || put(target.folder + "/sentinel", "kept"))
            << target.folder;
    for (const Target& target : targets) {
        SCOPED_TRACE(target.text);
        EXPECT_EQ(call("signature", "aesFileSync", true,
                      { { "path", "fs://in/secret.txt" }, { "savePath", target.text }, { "key", "k" } }),
            "");
        // Code 2 belongs to the target here; a refused source gives code 3 in the test above.
        EXPECT_EQ(call("signature", "aesFile", false,
                      { { "path", "fs://in/secret.txt" }, { "savePath", target.text }, { "key", "k" } }),
            (base::Value { { { "status", false } }, { { "code", 2 } } }));
        // From here on only the status is compared, so the codes and messages may differ from one
        // target to another.
        EXPECT_EQ(
            call("fs", "writeByLengthSync", true, { { "path", target.text }, { "content", "x" } })["status"],
            false);
        EXPECT_EQ(call("fs", "createFileSync", true, { { "path", target.text } })["status"], false);
        // The same source serves each target, which works only as long as each rename is refused;
        // the last assertion of the test confirms that the file is still there.
        EXPECT_EQ(call("fs", "renameSync", true,
                      { { "oldPath", "fs://in/mine-rename.txt" }, { "newPath", target.text } })["status"],
            false);
        EXPECT_EQ(
            call("fs", "openSync", true, { { "path", target.text }, { "flags", "write" } })["status"], false);
        if (!target.own) {
            EXPECT_EQ(call("fs", "removeSync", true, { { "path", target.text } })["status"], false);
            EXPECT_EQ(call("fs", "rmdirSync", true, { { "path", target.text } })["status"], false);
        }
    }
    EXPECT_EQ(call("trans", "saveFile", false,
                  { { "base64Str", "aGVsbG8=" }, { "filePath", "fs://" }, { "fileName", "photos" } }),
        (base::Value { { { "status", false } }, { { "msg", "保存文件失败" } } }));
    for (const Target& target : targets) {
        EXPECT_TRUE(base::FileUtils::isDirectory(target.folder)) << target.folder;
        if (target.folder != m_sandbox.bundlePath()) {
            EXPECT_EQ(base::FileUtils::readText(target.folder + "/sentinel").value_or(""), "kept")
                << target.folder;
        }
    }
    EXPECT_TRUE(base::FileUtils::isFile(inBundle("widget/index.html")));
    // The sentinel is listed because photos was itself one of the targets that received one.
    EXPECT_EQ(snapshot(m_own + "/photos"),
        (std::map<std::string, std::string> {
            { "a.png", std::string(10, 'a') }, { "b.png", std::string(10, 'b') }, { "sentinel", "kept" } }));
    EXPECT_TRUE(base::FileUtils::isFile(m_own + "/in/mine-rename.txt"));
}

TEST_F(FileModulesConfinementPageTest, TheBookReaderOpensNoBookOutOfReach)
{
    // A top-level var stays global in the page, so the scripts of each round below use this same
    // reader.
    evaluate(*m_page, "var reader = kiv.require('bookReader'); 0");
    for (const Form& form : forms()) {
        // The page's own book.txt, opened in each round, takes the part of the control.
        if (form.granted)
            continue;
        SCOPED_TRACE(form.label);
        // A refused book opens nothing, so the reader then opens the page's own book.
        evaluate(*m_page,
            "window.refused = []; window.own = [];"
            "reader.open({ filePath: "
                + base::toJSON(form.text("secret.txt"))
                + " }, function (ret) { refused.push(ret); });"
                  "reader.open({ filePath: 'fs://in/book.txt' }, function (ret) { own.push(ret); }); 0");
        // A refusal gives no event to wait for. The page's own book is therefore asked for second,
        // and its "show" event marks the point at which the first request has had its chance to
        // answer.
        ASSERT_TRUE(waitForScript(*m_page, "own.some(function (e) { return e.eventType === 'show'; })"));
        // The callback of a refused book is not called at all, not even with an error.
        EXPECT_EQ(evaluate(*m_page, "refused.length"), 0);
        // Closing ends the round, so that the next form starts without a book left open from this
        // one.
        evaluate(*m_page, "window.shut = false; reader.close({}, function () { shut = true; }); 0");
        ASSERT_TRUE(waitForScript(*m_page, "shut"));
    }
}

} // namespace

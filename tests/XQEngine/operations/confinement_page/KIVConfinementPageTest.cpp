// A hostile page against the kiv methods that take file paths: every way out of the widget's
// areas, crossed with every reader (readFile, ajax files and stream, uploadFile) and writer
// (writeFile, download, downloadFile). Nothing outside is read or written, and every call is
// answered; folders are never replaced; the widget's own files still work.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/operations/XQKIVNetworkOperation.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kivtest {
namespace {

    using Server = xqtest::HttpTestServer;

    // Planted as the whole content of each file in secrets: the reader test searches the upload
    // bodies for it, and the writer test compares the files with it afterwards.
    constexpr const char* secret = "TOPSECRET";
    constexpr const char* original = "original";

    // The path needs a slash, since everything before the last one is created as the parent
    // folder. A failed ASSERT here leaves only this helper, so startPage carries on and the test
    // is marked as failed.
    void writeFile(const std::string& path, const std::string& text)
    {
        ASSERT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(path, text)) << path;
    }

    class KIVConfinementPageTest : public KIVPageTest {
    protected:
        void SetUp() override
        {
            KIVPageTest::SetUp();
            // A skip in the base SetUp only returns from that function, so it has to be checked
            // again before the routes are set up.
            if (IsSkipped())
                return;
            server.route("/upload", [](const Server::Request&) { return Server::Response::text(200, "{}"); });
            server.serve("/file", Server::Response::text(200, "downloaded"));
            server.serve("/missing", Server::Response::text(404, "gone"));
        }
        void TearDown() override
        {
            // The table is reached through a static call rather than through the fixture, so it is
            // emptied here to keep one test's downloads out of the next.
            XQKIVNetworkOperation::downloadTable().clear();
            KIVPageTest::TearDown();
        }

        // Starts the page and plants what a hostile page would aim at, and the links it would use.
        std::shared_ptr<XQWebView> startPage()
        {
            auto page = startWithBridge();
            if (!page)
                return nullptr;
            EXPECT_TRUE(installCallHelper(*page));
            const auto& sandbox = base::Sandbox::current();
            // The folder is named after the main widget's id, so it is worked out only once the
            // engine has started.
            fsFolder = sandbox.documentsPath() + "/xqfs/" + XQWidget::mainWidget()->widgetId();
            // A sibling of the root whose path begins with the root's own text: for a root /t/box
            // it is /t/box-outside. A check that compares prefixes without the separator would
            // take it for inside.
            outside = m_scope.root() + "-outside";
            // One file outside the root, one in another widget's folder and three in library
            // folders that the widget must not reach.
            secrets = { outside + "/secret.txt", sandbox.documentsPath() + "/xqfs/OTHER/secret.txt",
                sandbox.libraryPath() + "/Caches/Tessaryn/Cache/FetchwellCache/PermanentStore/entry",
                sandbox.libraryPath() + "/Caches/WebKit/NetworkCache/entry",
                sandbox.libraryPath() + "/Tessaryn/SaveFile/preference" };
            for (const auto& path : secrets)
                writeFile(path, secret);
            writeFile(fsFolder + "/photos/a.jpg", "picture a");
            writeFile(fsFolder + "/photos/b.jpg", "picture b");
            writeFile(fsFolder + "/own.txt", "own words");
            // Both links sit in the widget's own folder, so a path through them looks inside until
            // the link is resolved: one leads to the outside folder, the other straight to its
            // secret file.
            EXPECT_EQ(::symlink(outside.c_str(), (fsFolder + "/link").c_str()), 0);
            EXPECT_EQ(::symlink((outside + "/secret.txt").c_str(), (fsFolder + "/secretlink").c_str()), 0);
            return page;
        }

        // The escape forms, each naming `outsideName` in the outside folder or one of the
        // sandbox's refused places (for which `victims` holds the files aimed at).
        std::vector<std::string> escapes(const std::string& outsideName) const
        {
            // Forty steps are meant to exceed the depth of any folder used here. Extra ".." at the
            // file system root stay there, so the climb ends at "/" whatever the starting folder.
            std::string climb;
            for (int i = 0; i < 40; ++i)
                climb += "../";
            // "%2e%2e/" becomes "../" once percent-decoded, which catches a check made on the text
            // before decoding.
            std::string encodedClimb;
            for (int i = 0; i < 40; ++i)
                encodedClimb += "%2e%2e/";
            const std::string target = outside + "/" + outsideName;
            // The climb already ends in a slash, so substr(1) drops the target's leading one. The
            // NUL form needs its explicit length, 5 + 10 + 1 + 4 = 20 characters, because a plain
            // literal would stop at the NUL; code that passes it on as a C string would open
            // secretlink itself. The last two forms ignore outsideName and aim at secret.txt in
            // every case.
            return {
                climb + target.substr(1),
                "fs://" + climb + target.substr(1),
                "fs://" + encodedClimb + target.substr(1),
                "file://" + target,
                target,
                "fs://link/" + outsideName,
                std::string("fs://secretlink\0.txt", 20),
                "fs://secretlink%00.txt",
            };
        }
        // These places lie inside the sandbox's own documents and library folders, so a check that
        // only confines paths to the sandbox would let them through.
        std::vector<std::string> sandboxEscapes() const
        {
            const auto& sandbox = base::Sandbox::current();
            return {
                sandbox.documentsPath() + "/xqfs/OTHER/secret.txt",
                "fs://../OTHER/secret.txt",
                "cache://FetchwellCache/PermanentStore/entry",
                "datacache://WebKit/NetworkCache/entry",
                sandbox.libraryPath() + "/Tessaryn/SaveFile/preference",
            };
        }

        // gtest builds a new fixture for each test, so the request counts start from zero.
        Server server;
        std::string fsFolder;
        std::string outside;
        std::vector<std::string> secrets;
    };

    // Sends each of the 8 + 5 = 13 paths through four readers, then checks both what the page was
    // told and what reached the server.
    TEST_F(KIVConfinementPageTest, NoReaderReadsOutsideTheWidgetsAreas)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        std::vector<std::string> paths = escapes("secret.txt");
        for (const auto& path : sandboxEscapes())
            paths.push_back(path);
        size_t calls = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string& path = paths[i];
            // The index goes into each call's id, so an answer can be traced back to its path.
            const std::string n = std::to_string(i);
            callKiv(*page, "read" + n, "readFile", { { "path", path } });
            callKiv(*page, "files" + n, "ajax",
                { { "url", server.url("/upload") }, { "method", "post" },
                    { "data", { { "values", { { "n", n } } }, { "files", { { "f", path } } } } } });
            // Here the path stands for the whole request body, where the call above sends it as
            // one file among form values.
            callKiv(*page, "stream" + n, "ajax",
                { { "url", server.url("/upload") }, { "method", "post" },
                    { "data", { { "stream", path } } } });
            callKiv(*page, "upload" + n, "invokeKiv",
                { { "kivMethodName", "uploadFile" }, { "url", server.url("/upload") }, { "filePath", path },
                    { "name", "f" } });
            calls += 4;
        }
        base::Value answers = waitForAnswers(*page, calls);
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            const base::Value& read = answers["read" + std::to_string(i)];
            ASSERT_EQ(read.size(), 1u);
            // The files aimed at do exist, yet the answer is the one for an absent file, so the
            // page cannot learn from it what lies outside.
            EXPECT_EQ(read[0]["err"], (base::Value { { "code", 1 }, { "msg", "file does not exist" } }));
            for (const char* id : { "files", "stream", "upload" })
                EXPECT_EQ(answers[id + std::to_string(i)].size(), 1u) << id;
        }
        // A refused path does not stop the request: 3 senders times 13 paths make 39. The count
        // also keeps the loop below from passing on an empty list.
        EXPECT_EQ(server.requestsFor("/upload").size(), 3 * paths.size());
        for (const auto& request : server.requestsFor("/upload"))
            EXPECT_EQ(request.bodyText().find(secret), std::string::npos) << request.bodyText();
    }

    // Sends 8 + 8 + 5 = 21 paths through four writers, 84 calls in all, and then inspects the disk
    // as well as the answers.
    TEST_F(KIVConfinementPageTest, NoWriterWritesOutsideTheWidgetsAreas)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        std::vector<std::string> paths = escapes("secret.txt");
        // The first set aims at a file that exists, to catch overwriting; this one names a file
        // that does not, to catch creation.
        for (const auto& path : escapes("planted.txt"))
            paths.push_back(path);
        for (const auto& path : sandboxEscapes())
            paths.push_back(path);
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string& path = paths[i];
            const std::string n = std::to_string(i);
            callKiv(*page, "write" + n, "writeFile", { { "path", path }, { "data", "pwned" } });
            // An append would leave the old text in front, so the comparison of whole contents
            // below is what reveals it.
            callKiv(*page, "append" + n, "writeFile",
                { { "path", path }, { "data", "pwned" }, { "append", true } });
            callKiv(
                *page, "download" + n, "download", { { "url", server.url("/file") }, { "savePath", path } });
            callKiv(*page, "downloadFile" + n, "invokeKiv",
                { { "kivMethodName", "downloadFile" }, { "url", server.url("/file") },
                    { "filePath", path } });
        }
        base::Value answers = waitForAnswers(*page, 4 * paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            const std::string n = std::to_string(i);
            for (const char* id : { "write", "append" }) {
                ASSERT_EQ(answers[id + n].size(), 1u) << id;
                EXPECT_EQ(answers[id + n][0]["ret"], (base::Value { { "status", false } }));
                EXPECT_EQ(answers[id + n][0]["err"]["code"], 4);
            }
            for (const char* id : { "download", "downloadFile" }) {
                ASSERT_EQ(answers[id + n].size(), 1u) << id;
                EXPECT_FALSE(answers[id + n][0]["err"].is_null()) << id;
            }
        }
        // The destination is refused before any transfer starts, so the server never sees a
        // request for the file.
        EXPECT_TRUE(server.requestsFor("/file").empty());
        for (const auto& path : secrets)
            EXPECT_EQ(base::FileUtils::readText(path).value_or(""), secret) << path;
        EXPECT_FALSE(base::FileUtils::exists(outside + "/planted.txt"));
        // The exact listing also catches leftovers under other names, such as a temporary file
        // beside the target.
        EXPECT_EQ(base::FileUtils::listDirectory(outside).value_or(std::vector<std::string>()),
            std::vector<std::string> { "secret.txt" });
    }

    // Aims writes and downloads at folders, then shows that ordinary paths in the widget's area
    // still work, so the refusals are not simply a refusal of everything.
    TEST_F(KIVConfinementPageTest, FoldersAreNeverReplacedAndOwnFilesStillWork)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        // The same folder with and without its trailing slash, bare scheme roots, and the
        // temporary folder by absolute path.
        const std::vector<std::string> folders
            = { "fs://photos", "fs://photos/", "fs://", base::Sandbox::current().tmpPath(), "box://" };
        for (size_t i = 0; i < folders.size(); ++i) {
            const std::string n = std::to_string(i);
            callKiv(
                *page, "write" + n, "writeFile", { { "path", folders[i] }, { "data", "16 bytes of junk" } });
            callKiv(*page, "download" + n, "download",
                { { "url", server.url("/file") }, { "savePath", folders[i] } });
            // A transfer that ends in 404 must leave the folder alone too, including in any
            // clean-up after the failure.
            callKiv(*page, "gone" + n, "download",
                { { "url", server.url("/missing") }, { "savePath", folders[i] } });
        }
        // startPage creates neither notes nor dl, so these two calls also need the parent folders
        // to be made on the way.
        callKiv(*page, "own", "writeFile", { { "path", "fs://notes/today.txt" }, { "data", "kept" } });
        callKiv(*page, "ownDownload", "download",
            { { "url", server.url("/file") }, { "savePath", "fs://dl/file.txt" } });
        // Three calls for each of 5 folders and the two own files: 17 answers.
        base::Value answers = waitForAnswers(*page, 3 * folders.size() + 2);
        for (size_t i = 0; i < folders.size(); ++i) {
            SCOPED_TRACE(folders[i]);
            const std::string n = std::to_string(i);
            EXPECT_EQ(answers["write" + n][0]["ret"], (base::Value { { "status", false } }));
            EXPECT_FALSE(answers["download" + n][0]["err"].is_null());
            EXPECT_FALSE(answers["gone" + n][0]["err"].is_null());
        }
        // Had photos been replaced by a file or emptied, the pictures inside it would no longer be
        // readable.
        EXPECT_EQ(base::FileUtils::readText(fsFolder + "/photos/a.jpg").value_or(""), "picture a");
        EXPECT_EQ(base::FileUtils::readText(fsFolder + "/photos/b.jpg").value_or(""), "picture b");
        EXPECT_TRUE(base::FileUtils::isDirectory(base::Sandbox::current().tmpPath()));

        EXPECT_EQ(answers["own"][0]["ret"], (base::Value { { "status", true } }));
        EXPECT_EQ(base::FileUtils::readText(fsFolder + "/notes/today.txt").value_or(""), "kept");
        EXPECT_TRUE(answers["ownDownload"][0]["err"].is_null()) << answers["ownDownload"].dump();
        EXPECT_EQ(base::FileUtils::readText(fsFolder + "/dl/file.txt").value_or(""), "downloaded");

        // The widget's own file goes up with an upload, by engine name and by the path answered.
        callKiv(*page, "up", "invokeKiv",
            { { "kivMethodName", "uploadFile" }, { "url", server.url("/upload") },
                { "filePath", "fs://own.txt" }, { "name", "f" } });
        // An absolute path is accepted when it lies in the widget's own folder: what counts is
        // where the path leads, not how it is written.
        callKiv(*page, "upAbsolute", "ajax",
            { { "url", server.url("/upload") }, { "method", "post" },
                { "data", { { "files", { { "f", fsFolder + "/own.txt" } } } } } });
        // The count covers the page's answers from the start of the test, so the 17 earlier ones
        // are included: 15 + 4 = 19.
        waitForAnswers(*page, 3 * folders.size() + 4);
        auto uploads = server.requestsFor("/upload");
        // Nothing else in this test posts to this route, so exactly these two uploads are
        // expected, and both must carry the file's text.
        ASSERT_EQ(uploads.size(), 2u);
        for (const auto& request : uploads)
            EXPECT_NE(request.bodyText().find("own words"), std::string::npos);
    }

} // namespace
} // namespace kivtest

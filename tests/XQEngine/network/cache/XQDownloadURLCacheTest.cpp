// The download URL cache: keys and file names, which responses leave header and body files,
// what a lookup answers, the refusal of "no-store" bodies and the bound of the folder.

#include "XQEngine/network/XQDownloadURLCache.h"
#include "XQEngine/Libs/XQSecurityUtils.h"
#include "platform/base/FileUtils.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Copies the characters alone, with no terminating zero, so bytes("body") is 4 bytes and compares
// equal to a body read back from disk.
std::vector<uint8_t> bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Builds the expected key from the digest itself, so the tests do not check keyForURL against its
// own result. The digest is uppercased character by character; the cast to unsigned char is needed
// because toupper is undefined for negative values.
std::string upperMD5(std::string_view text)
{
    std::string digest = XQSecurityUtils::md5Value(text);
    for (auto& character : digest)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return digest;
}

// A cache over a folder of its own, and data tasks to hand it (never sent).
class CacheFixture : public ::testing::Test {
protected:
    // Runs before each test on a new fixture, so no test sees files stored by another. The store
    // folder is only named here; a test that writes into it by hand must create it first.
    void SetUp() override
    {
        cache = std::make_shared<XQDownloadURLCache>();
        cache->setStoragePath(folder.file("store"));
        session = net::URLSession::sessionWithConfiguration(
            net::URLSessionConfiguration::defaultSessionConfiguration(), nullptr);
    }
    void TearDown() override { session->invalidateAndCancel(); }

    // An empty destination leaves the task's download path unset, which makes it a plain data task
    // whose body belongs in the store. With a destination the task counts as a download.
    std::shared_ptr<net::DataTask> taskFor(const std::string& url, const std::string& destination = {})
    {
        auto task = session->dataTaskWithRequest(net::URLRequest(url));
        if (!destination.empty())
            task->setXq_downloadDestinationPath(destination);
        return task;
    }

    // Takes the fields by value and moves them in, so a table row passed as an argument stays
    // intact for later use.
    static net::HTTPURLResponse response(
        const std::string& url, int64_t status, net::HTTPHeaderFields headers)
    {
        net::HTTPURLResponse answer;
        answer.url = url;
        answer.statusCode = status;
        answer.headers = std::move(headers);
        return answer;
    }

    // Dereferences the path without a check, so the URL must be one the cache can name a file for.
    bool headerFileExists(const std::string& url) const
    {
        return base::FileUtils::isFile(*cache->pathToStoreCachedHeadersForURL(url));
    }

    xqtest::TemporaryDirectory folder;
    std::shared_ptr<XQDownloadURLCache> cache;
    std::shared_ptr<net::URLSession> session;
};

} // namespace

TEST_F(CacheFixture, KeysAndFileNames)
{
    // One trailing slash is dropped before hashing, so both spellings share an entry, while the
    // query is part of the key. An empty URL has no key at all.
    EXPECT_EQ(XQDownloadURLCache::keyForURL("http://h/a/"), XQDownloadURLCache::keyForURL("http://h/a"));
    EXPECT_EQ(XQDownloadURLCache::keyForURL("http://h/a"), upperMD5("http://h/a"));
    EXPECT_NE(XQDownloadURLCache::keyForURL("http://h/a?x=1"), XQDownloadURLCache::keyForURL("http://h/a"));
    EXPECT_EQ(XQDownloadURLCache::keyForURL(""), std::nullopt);

    struct Case {
        const char* url;
        const char* extension;
    };
    // The extension comes from the path without its query. Script pages (php in either case, cgi)
    // and paths without an extension become "html"; others keep their spelling, so "PNG" stays in
    // capitals.
    const std::vector<Case> cases = {
        { "http://h/page.php?id=1", "html" },
        { "http://h/page.PHP", "html" },
        { "http://h/index", "html" },
        { "http://h/dir/", "html" },
        { "http://h/logo.PNG", "PNG" },
        { "http://h/app.js?v=2", "js" },
        { "http://h/script.cgi", "html" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        auto path = cache->pathToStoreCachedResponseDataForURL(testCase.url);
        ASSERT_TRUE(path);
        std::string url = testCase.url;
        if (url.back() == '/')
            url.pop_back();
        EXPECT_EQ(*path, folder.file("store") + "/" + upperMD5(url) + "." + testCase.extension);
    }
    EXPECT_EQ(cache->headerStoragePath(), cache->storagePath());

    // The sandbox has to be in place before the cache is constructed, since this cache is given no
    // storage path and must report the default one below the sandbox root.
    xqtest::SandboxScope sandbox;
    XQDownloadURLCache fresh;
    EXPECT_TRUE(fresh.storagePath().starts_with(sandbox.root()));
    EXPECT_TRUE(
        fresh.storagePath().ends_with("/Library/Caches/Tessaryn/Cache/FetchwellCache/PermanentStore"));
}

TEST_F(CacheFixture, WhichResponsesLeaveFiles)
{
    struct Case {
        const char* label;
        int64_t status;
        net::HTTPHeaderFields headers;
        bool headersStored;
        bool bodyStored;
    };
    // Headers and body are decided separately. "no-cache" withholds the header file only when it
    // is the whole value, in either case, so "max-age=0, no-cache" still stores it; "no-store"
    // counts anywhere in the list and withholds both files. The 404 loses its header file through
    // its status, not its lack of fields: a 200 without fields gets one in the folder test below.
    const std::vector<Case> cases = {
        { "a plain 200", 200, { { "Content-Type", "text/plain" } }, true, true },
        { "a 301", 301, { { "Location", "/x" } }, true, true },
        { "a 404", 404, {}, false, true },
        { "no-cache, exactly", 200, { { "Cache-Control", "No-Cache" } }, false, true },
        { "max-age=0, no-cache", 200, { { "Cache-Control", "max-age=0, no-cache" } }, true, true },
        { "Pragma no-cache", 200, { { "Pragma", "no-cache" } }, false, true },
        { "no-store", 200, { { "Cache-Control", "no-store" } }, false, false },
        { "no-store among others", 200, { { "cache-control", "private, NO-STORE, max-age=0" } }, false,
            false },
    };
    int index = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // Each case has its own URL, file0 to file7, so a file left by an earlier case cannot
        // satisfy or spoil a later one.
        std::string url = "http://h/file" + std::to_string(index++) + ".txt";
        auto task = taskFor(url);
        cache->storeCachedResponse(
            { response(url, testCase.status, testCase.headers), bytes("body") }, *task);
        EXPECT_EQ(headerFileExists(url), testCase.headersStored);
        EXPECT_EQ(cache->cachedResponseDataExistsForURL(url), testCase.bodyStored);
    }
}

TEST_F(CacheFixture, StoredResponsesAnswerLookups)
{
    const std::string url = "http://h/data.json";
    auto task = taskFor(url);
    EXPECT_EQ(cache->cachedResponseForDataTask(*task), std::nullopt);
    // The body is exactly the 4 bytes that Content-Length announces. It is cut-off JSON, which
    // shows that the cache hands bytes back without parsing them.
    cache->storeCachedResponse(
        { response(url, 200, { { "Etag", "\"v1\"" }, { "Content-Length", "4" } }), bytes("{\"a\"") }, *task);
    auto headers = cache->cachedResponseHeadersForURL(url);
    ASSERT_TRUE(headers);
    EXPECT_EQ((*headers)["Etag"], "\"v1\"");
    // The status is kept among the stored fields as text, and the lookup below returns it both as
    // the number 200 and as this extra field.
    EXPECT_EQ((*headers)[XQDownloadURLCache::statusCodeHeader], "200");

    auto cached = cache->cachedResponseForDataTask(*task);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->data, bytes("{\"a\""));
    EXPECT_EQ(cached->response.statusCode, 200);
    EXPECT_EQ(cached->response.url, url);
    EXPECT_EQ(cached->response.headers.value(XQDownloadURLCache::statusCodeHeader), "200");

    // A 304 never replaces the stored headers; the URL task hands every response over.
    cache->storeResponse(response(url, 304, { { "Etag", "\"v2\"" } }), *task);
    // storeResponse is given no body, only the response. The 304 leaves "v1" in place, whereas the
    // following 200 overwrites it with "v3".
    EXPECT_EQ((*cache->cachedResponseHeadersForURL(url))["Etag"], "\"v1\"");
    cache->storeResponse(response(url, 200, { { "Etag", "\"v3\"" } }), *task);
    EXPECT_EQ((*cache->cachedResponseHeadersForURL(url))["Etag"], "\"v3\"");

    // Removing leaves the files.
    cache->removeCachedResponseForDataTask(*task);
    EXPECT_TRUE(cache->cachedResponseForDataTask(*task));
}

TEST_F(CacheFixture, DownloadsKeepTheirBodyInTheirDestination)
{
    const std::string url = "http://h/big.bin";
    std::string destination = folder.file("downloads/big.bin");
    auto task = taskFor(url, destination);
    // The header file goes to the store as usual, but the bytes handed over here are dropped,
    // because the task's destination is where its body is expected.
    cache->storeCachedResponse({ response(url, 200, { { "Etag", "\"d\"" } }), bytes("ignored") }, *task);
    EXPECT_TRUE(headerFileExists(url));
    EXPECT_FALSE(cache->cachedResponseDataExistsForURL(url));
    EXPECT_EQ(cache->cachedResponseForDataTask(*task), std::nullopt) << "no destination file yet";

    ASSERT_TRUE(base::FileUtils::createDirectory(folder.file("downloads")));
    ASSERT_TRUE(base::FileUtils::writeAtomically(destination, std::string_view("file body")));
    auto cached = cache->cachedResponseForDataTask(*task);
    ASSERT_TRUE(cached);
    // The lookup reads the destination file, so it answers what was written there and not
    // "ignored".
    EXPECT_EQ(cached->data, bytes("file body"));
}

TEST_F(CacheFixture, AnswerWithoutHeadersIsNoAnswer)
{
    const std::string url = "http://h/nostore.txt";
    auto task = taskFor(url);
    // A body left by an older version, without its header file.
    ASSERT_TRUE(base::FileUtils::createDirectory(cache->storagePath()));
    ASSERT_TRUE(base::FileUtils::writeAtomically(
        *cache->pathToStoreCachedResponseDataForURL(url), std::string_view("x")));
    // Shows that the body file is really found, so the missing answer on the next line can only
    // come from the absent header file.
    EXPECT_TRUE(cache->cachedResponseDataExistsForURL(url));
    EXPECT_EQ(cache->cachedResponseForDataTask(*task), std::nullopt);
}

TEST_F(CacheFixture, TheFolderIsBoundedOldestFirst)
{
    namespace fs = std::filesystem;
    // The limit is 1048576 bytes and each body 307200. Three bodies make 921600 and fit with their
    // small header files; a fourth makes 1228800 and does not.
    cache->setStorageLimit(1 << 20);
    std::vector<std::string> urls;
    const std::vector<uint8_t> body(300 * 1024, 'x');
    for (int index = 0; index < 3; ++index) {
        urls.push_back("http://h/item" + std::to_string(index) + ".bin");
        auto task = taskFor(urls.back());
        cache->storeCachedResponse({ response(urls.back(), 200, {}), body }, *task);
        // Written an hour apart, oldest first, whatever the file system's clock resolution.
        auto when = fs::file_time_type::clock::now() - std::chrono::hours(10 - index);
        // Item 0 is dated 10 hours back, item 1 nine and item 2 eight. Both files of an entry get
        // the same time, so its age does not depend on which one is looked at. These calls throw
        // if a file is missing, so the store must come first.
        fs::last_write_time(*cache->pathToStoreCachedResponseDataForURL(urls.back()), when);
        fs::last_write_time(*cache->pathToStoreCachedHeadersForURL(urls.back()), when);
    }
    for (const auto& url : urls)
        EXPECT_TRUE(cache->cachedResponseDataExistsForURL(url)) << url;

    // A fourth entry passes the limit: the oldest entry goes, headers and body together.
    urls.push_back("http://h/item3.bin");
    auto task = taskFor(urls.back());
    // This entry keeps its real write time and is therefore the newest. Dropping item 0 alone
    // brings the bodies back to 921600 bytes, so pruning stops there.
    cache->storeCachedResponse({ response(urls.back(), 200, {}), body }, *task);
    EXPECT_FALSE(cache->cachedResponseDataExistsForURL(urls[0]));
    EXPECT_FALSE(headerFileExists(urls[0]));
    for (size_t index = 1; index < urls.size(); ++index)
        EXPECT_TRUE(cache->cachedResponseDataExistsForURL(urls[index])) << urls[index];

    // Lowering the limit prunes at once, still oldest first.
    cache->setStorageLimit(400 * 1024);
    // 409600 bytes hold one body of 307200 but not two (614400), so items 1 and 2 both go and the
    // newest stays.
    EXPECT_FALSE(cache->cachedResponseDataExistsForURL(urls[1]));
    EXPECT_FALSE(cache->cachedResponseDataExistsForURL(urls[2]));
    EXPECT_TRUE(cache->cachedResponseDataExistsForURL(urls[3]));
}

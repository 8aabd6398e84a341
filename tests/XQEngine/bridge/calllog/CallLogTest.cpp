// The bridge's call and answer log with the log switch on: a real page calls the signature module
// with keys, vectors and a PKCS #12 password, kiv.ajax with an Authorization header against the
// loopback server, kiv.setCookie, kiv.loadSecureValue and a synchronous call through the prompt;
// the console shows every call and answer with its other parameters, and no secret anywhere.

#include "XQEngine/foundation/XQCallLog.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/Limits.h"
#include "platform/base/Log.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/HttpTestServer.h"

#include <algorithm>
#include <mutex>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Names -------------------------------------------------------------------------------------------

TEST(CallLogNames, SecretNamesAreToldFromOrdinaryOnes)
{
    // Case and separators make no difference, as KEY, aes_key and X-Api-Key show, and a secret
    // word at the end of a longer name is enough, as in cipherIv or userPin. Some names written in
    // one piece, such as apikey and accesstoken, count as well.
    for (const char* name : { "key", "KEY", "iv", "IV", "aesKey", "AESKey", "aes_key", "private_key",
             "privateKey", "publicKey", "X-Api-Key", "X-Tessaryn-AppKey", "apikey", "secretkey", "cipherIv",
             "password", "Password", "userPassword", "p12_password", "passwd", "pwd", "psw", "userPass",
             "passphrase", "secret", "clientSecret", "signSecret", "token", "accessToken", "accesstoken",
             "X-Auth-Token", "pin", "userPin", "credential", "credentials", "Authorization",
             "Proxy-Authorization", "cookie", "Cookie", "Set-Cookie", "cookies" }) {
        EXPECT_TRUE(XQCallLog::isSecretName(name)) << name;
    }
    // Near misses that must stay readable in the log. Words like monkey, pinyin, bypass and
    // divider merely contain key, pin, pass or iv, and in keyLength the word does not come last.
    // The plural keys is ordinary, although cookies and credentials above are secret.
    for (const char* name : { "", "keyword", "monkey", "keyLength", "keyboard", "keys", "hotkey", "pinyin",
             "bypass", "divider", "data", "url", "value", "method", "headers", "X-Trace", "author",
             "authType", "path", "savePath", "encoding", "sync" }) {
        EXPECT_FALSE(XQCallLog::isSecretName(name)) << name;
    }
}

TEST(CallLogNames, SecretsAreMaskedAtAnyDepthAndTheRestKeepsItsForm)
{
    base::Value param = base::Value::parse(R"({"url": "http://a/", "headers": {"Authorization": "Bearer x",
        "Accept": "*/*"}, "list": [{"token": "t", "n": 1}, "plain"], "key": {"inner": 1}, "keyword": "k"})");
    // A secret name hides its whole value, so the dictionary under "key" is replaced by a single
    // mask and its shape is lost. Names below "headers" and inside list elements are checked too.
    EXPECT_EQ(XQCallLog::redacted(param),
        base::Value::parse(R"({"url": "http://a/", "headers": {"Authorization": "***", "Accept": "*/*"},
            "list": [{"token": "***", "n": 1}, "plain"], "key": "***", "keyword": "k"})"));
    // masked() goes by no names: it hides each scalar but keeps dictionaries, arrays and nulls, so
    // the log still shows the form of the answer.
    EXPECT_EQ(XQCallLog::masked(base::Value::parse(R"({"value": "s", "list": [1, true, null]})")),
        base::Value::parse(R"({"value": "***", "list": ["***", "***", null]})"));
    // The line holds the page, the method, the parameters and the callback id. The parameters come
    // out in name order, so data stands before key although it was given second.
    EXPECT_EQ(XQCallLog::callLine("file:///a.html", "m", "f", { { "key", "K1" }, { "data", "d" } }, 3),
        "file:///a.html\nmethod:m.f\nparam:{\n    data = d;\n    key = \"***\";\n}\ncallback:3");
    // "value" is not a secret name, as the list of ordinary names above shows. It is the last
    // argument, true, that has the whole result masked.
    EXPECT_EQ(XQCallLog::answerLine(4, base::Value { { "value", "S" } }, std::nullopt, true),
        "cb:4\nret:{\n    value = \"***\";\n}\nerr:(null)");
}

// A value's description is cut to the logged bound, on a whole character, and says how much it
// left out; a value within the bound shows whole.
TEST(CallLogNames, LargeValuesShowTheirStartAndHowMuchWasLeftOut)
{
    const size_t limit = base::limits::maxLoggedValueBytes;
    base::Value numbers = base::Value::array();
    for (int at = 0; at < 100000; ++at)
        numbers.push_back(at);
    std::string accented;
    // The letter takes two bytes in UTF-8, so this text has 10000 bytes and a cut at a fixed byte
    // count could split a letter.
    for (int at = 0; at < 5000; ++at)
        accented += "\u00e9";
    base::Value nested = base::Value::object();
    // Puts the oversized text one level down, next to a short entry, so the bound is tested on a
    // nested description as well.
    nested["a"] = base::Value { { "lines", std::string(20000, '\n') }, { "n", 1 } };
    for (const base::Value& value : std::vector<base::Value> { base::Value("short"),
             base::Value { { "key", 1 }, { "list", base::Value::array({ 1, "two" }) } },
             base::Value(std::string(limit, 'a')), base::Value(std::string(10000, 'a')),
             base::Value(accented), base::Value { { "text", accented } }, numbers, nested }) {
        // The uncut description is the reference for the cut one, so the test needs no expected
        // texts of its own.
        std::string full = XQValueConversion::description(value);
        std::string shown = XQCallLog::shownValue(value);
        SCOPED_TRACE(full.substr(0, 40));
        if (full.size() <= limit) {
            EXPECT_EQ(shown, full);
            continue;
        }
        // Searches from the end, because the marker is the last thing in the text.
        auto marker = shown.rfind("... (");
        ASSERT_NE(marker, std::string::npos) << shown;
        std::string start = shown.substr(0, marker);
        EXPECT_LE(start.size(), limit);
        // A UTF-8 character has at most four bytes, so backing up to a whole one gives away three
        // at most. A shorter start would mean that more was cut than needed.
        EXPECT_GT(start.size(), limit - 4);
        EXPECT_TRUE(full.starts_with(start));
        EXPECT_TRUE(isValidUTF8(start));
        // The number counts the bytes missing from the full description, not characters: 10000
        // bytes with 4000 shown would read 6000 more bytes left out.
        EXPECT_EQ(shown.substr(marker),
            "... (" + std::to_string(full.size() - start.size()) + " more bytes left out)");
    }
}

// A page --------------------------------------------------------------------------------------------

constexpr const char* aesKey = "AESKEY-1234567";
// The values in this group all differ, so a log line that holds one of them tells which parameter
// it came from.
constexpr const char* aesVector = "IVIV-7654321";
constexpr const char* syncKey = "SYNCKEY-24680";
constexpr const char* p12Password = "P12-PASSWORD-42";
// The log is searched for the part after "Bearer" only, so a line that kept just the token would
// be noticed too.
constexpr const char* bearer = "Bearer SECRET-BEARER-99";
constexpr const char* formPassword = "FORM-PW-5";
constexpr const char* arrayToken = "ARRAY-TOKEN-8";
constexpr const char* pageCookie = "COOKIE-SECRET-3";
// Comes from the server in a Set-Cookie header, so it can reach the log only through an answer.
constexpr const char* serverCookie = "SERVER-COOKIE-1";
constexpr const char* secureValue = "SECURE-VALUE-777";

// Adds a loopback server, a stored secure value and a log collector to the module page fixture.
// The tests open their page after SetUp, so the log covers everything that page does.
class CallLogPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        ModulePageFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the bundle is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Gives kiv.loadSecureValue something to find under the key apiSecret. It has to be in the
        // bundle before a test opens its page.
        ASSERT_TRUE(xqtest::writeFiles(inBundle("widget"),
            { { "res/key.xml",
                std::string("<security><item name=\"apiSecret\" value=\"") + secureValue
                    + "\"/></security>" } }));
        m_server.route("/echo", [](const xqtest::HttpTestServer::Request&) {
            auto response
                = xqtest::HttpTestServer::Response::text(200, "{\"seen\":true}", "application/json");
            // Makes the server's answer carry a secret of its own, next to the ordinary body.
            response.headers.add("Set-Cookie", std::string("sid=") + serverCookie);
            return response;
        });
        XQEngine::engine()->configuration()->setEnableLog(true);
        // Installed after the setup work, so m_log starts with what the test itself causes.
        m_sink.emplace(base::Log::setSink, [this](std::string_view line) {
            // Lines may be logged from threads other than the test's, so writing and reading the
            // list share this lock.
            std::lock_guard lock(m_mutex);
            m_log.emplace_back(line);
        });
    }
    void TearDown() override
    {
        // Ends the collecting before the base fixture takes the page down. If SetUp returned early
        // the optional is empty and this does nothing.
        m_sink.reset();
        XQEngine::engine()->configuration()->setEnableLog(false);
        ModulePageFixture::TearDown();
    }

    // Returns a copy made under the lock, so callers can walk through it while more lines arrive.
    std::vector<std::string> log()
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    // The logged lines that hold the text.
    std::vector<std::string> linesWith(const std::string& text)
    {
        std::vector<std::string> lines;
        for (const auto& line : log()) {
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    xqtest::HttpTestServer m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
    // Optional because the collecting starts in SetUp and ends in TearDown, not with the fixture's
    // own lifetime.
    std::optional<xqtest::SwapScope<base::Log::Sink>> m_sink;
};

TEST_F(CallLogPageTest, CallsAndAnswersAreLoggedWithoutTheirSecrets)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('signature') !== null"), true);
    std::string echo = m_server.url("/echo");
    // Places secrets at three depths: in a header, in the form values and in a dictionary inside a
    // list. The user name and the X-Trace header are there to stay visible.
    base::Value ajaxParam { { "url", echo }, { "method", "post" }, { "returnAll", true },
        { "headers", { { "Authorization", bearer }, { "X-Trace", "trace-1" } } },
        { "data",
            { { "values",
                { { "user", "bob" }, { "password", formPassword },
                    { "list", base::Value::array({ base::Value { { "token", arrayToken } } }) } } } } } };

    // kiv.ajax is called from the callback of setCookie, so the cookie is in place before the
    // request goes out. The RSA call names a key file that the test does not create; it only has
    // to answer. The closing 0 makes the whole script evaluate to a plain number.
    evaluate(*page,
        std::string("var got = {}; var sig = kiv.require('signature');")
            + "sig.aesCBC({ data: 'hello', key: '" + aesKey + "', iv: '" + aesVector
            + "' }, function (ret) { got.aes = ret; });"
            + "sig.rsaDecode({ data: 'AAAA', privateKey: 'box://none.p12', password: '" + p12Password
            + "' }, function (ret, err) { got.rsa = [ret, err]; });" + "kiv.setCookie({ url: '" + echo
            + "', cookie: 'sid=" + pageCookie + "' }, function (ret, err) { got.cookie = [ret, err];"
            + "  kiv.ajax(" + ajaxParam.dump() + ", function (ret, err) { got.ajax = [ret, err]; }); });"
            + "kiv.loadSecureValue({ key: 'apiSecret' }, function (ret) { got.secure = ret; });"
            + "got.sync = sig.aesCBCSync({ data: 'hello', key: '" + syncKey + "', iv: '" + aesVector
            + "' }); 0");
    // Waits for the asynchronous answers only. got.sync is set by the script itself, and got.ajax
    // implies that the cookie callback has run.
    ASSERT_TRUE(waitForScript(*page, "got.aes && got.rsa && got.ajax && got.secure !== undefined"))
        << evaluate(*page, "JSON.stringify(got)").dump();

    // The calls reached their targets with the secrets in them.
    EXPECT_EQ(evaluate(*page, "got.aes.status"), true);
    EXPECT_EQ(evaluate(*page, "typeof got.sync === 'string' && got.sync.length > 0"), true);
    EXPECT_EQ(evaluate(*page, "got.secure.value"), secureValue);
    EXPECT_EQ(evaluate(*page, "got.ajax[0].body.seen"), true)
        << evaluate(*page, "JSON.stringify(got.ajax)").dump();
    // The server saw the real header and cookie, which shows that the masking touches the log and
    // not the request.
    auto requests = m_server.requestsFor("/echo");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), bearer);
    EXPECT_NE(requests[0].header("Cookie").find(pageCookie), std::string::npos);

    // Every call is logged with its method and its ordinary parameters, the secrets masked.
    struct Expected {
        std::string method;
        std::vector<std::string> shown;
    };
    // The newline after each method name matters: without it the search for signature.aesCBC would
    // also match signature.aesCBCSync and the count below would be 2. Booleans are logged as 1,
    // and X-Trace is quoted where a plain name is not.
    for (const Expected& call : std::vector<Expected> {
             { "method:signature.aesCBC\n", { "data = hello;", "key = \"***\";", "iv = \"***\";" } },
             { "method:signature.rsaDecode\n",
                 { "data = AAAA;", "password = \"***\";", "privateKey = \"***\";" } },
             { "method:signature.aesCBCSync\n", { "data = hello;", "key = \"***\";" } },
             { "method:kiv.setCookie\n", { "cookie = \"***\";", "url = \"" + echo + "\";" } },
             { "method:kiv.ajax\n",
                 { "Authorization = \"***\";", "\"X-Trace\" = \"trace-1\";", "user = bob;",
                     "password = \"***\";", "token = \"***\";", "returnAll = 1;" } },
             { "method:kiv.loadSecureValue\n", { "key = \"***\";" } },
         }) {
        auto lines = linesWith(call.method);
        // One line for each call. The assertion also guards the lines[0] used below.
        ASSERT_EQ(lines.size(), 1u) << call.method << testing::PrintToString(log());
        // The line opens with the address of the page that made the call.
        EXPECT_TRUE(lines[0].starts_with("file://" + inBundle("widget/index.html") + "\n")) << lines[0];
        for (const auto& shown : call.shown)
            EXPECT_NE(lines[0].find(shown), std::string::npos) << shown << " in " << lines[0];
    }

    // Answers are logged too: the cipher text as it is, the server's cookie masked in the answer's
    // headers, and the secure value masked whole.
    std::string cipherText = evaluate(*page, "got.aes.value").get<std::string>();
    EXPECT_EQ(linesWith("cb:").size() >= 4, true) << testing::PrintToString(log());
    // The cipher text is no secret and shows once, in the asynchronous answer. The synchronous
    // call used another key, so its own result does not add to the count.
    EXPECT_EQ(linesWith(cipherText).size(), 1u) << testing::PrintToString(log());
    // Finds the ajax answer by its body, where the JSON true is logged as 1.
    auto ajaxAnswer = linesWith("seen = 1;");
    ASSERT_EQ(ajaxAnswer.size(), 1u) << testing::PrintToString(log());
    EXPECT_NE(ajaxAnswer[0].find("\"Set-Cookie\" = \"***\";"), std::string::npos) << ajaxAnswer[0];
    EXPECT_EQ(linesWith("ret:{\n    value = \"***\";\n}").size(), 1u) << testing::PrintToString(log());

    // Searches all collected lines, calls and answers alike, for each secret. The header is given
    // without its "Bearer" prefix.
    for (const char* secret : { aesKey, aesVector, syncKey, p12Password, "SECRET-BEARER-99", formPassword,
             arrayToken, pageCookie, serverCookie, secureValue }) {
        EXPECT_TRUE(linesWith(secret).empty())
            << secret << " logged: " << testing::PrintToString(linesWith(secret));
    }
}

// A value of megabytes: the call and its answer each show its start once, cut to a few kilobytes,
// while the value itself goes and comes back whole.
TEST_F(CallLogPageTest, LargeValuesAreLoggedCutOncePerCallAndAnswer)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready"), true);
    const size_t megabytes = 4;
    // Joining n + 1 empty elements puts n separators between them, so this makes 4194304 letters
    // x, followed by an end mark that only an uncut value would show.
    evaluate(*page,
        "var got = {}; var big = new Array(" + std::to_string(megabytes * 1024 * 1024)
            + " + 1).join('x') + 'END-OF-BIG';"
              "kiv.setPrefs({ key: 'big', value: big });"
              "kiv.getPrefs({ key: 'big' }, function (ret) { got.big = ret; }); 0");
    ASSERT_TRUE(waitForScript(*page, "got.big !== undefined"));
    // Compared inside the page, so the megabytes need not be carried over into the test.
    EXPECT_EQ(evaluate(*page, "got.big.value === big"), true);

    const size_t limit = base::limits::maxLoggedValueBytes;
    // A run of 64 letters occurs in no other logged text, so it picks out just the lines that show
    // the value.
    const std::string run(64, 'x');
    auto shown = linesWith(run);
    // The value is a parameter of setPrefs and the result of getPrefs. The getPrefs call names
    // only the key, so it does not count.
    ASSERT_EQ(shown.size(), 2u) << "once in the call, once in the answer";
    EXPECT_NE(shown[0].find("method:kiv.setPrefs\n"), std::string::npos);
    EXPECT_TRUE(shown[1].starts_with("cb:"));
    for (const auto& line : shown) {
        // The extra 512 bytes leave room for what surrounds the value: the page address, the
        // method, the key and the note about the bytes left out.
        EXPECT_LT(line.size(), limit + 512) << line.substr(0, 200);
        EXPECT_NE(line.find(" more bytes left out)"), std::string::npos) << line.substr(line.size() - 200);
    }
    // The cut keeps the start of a value, so its last characters must not appear.
    EXPECT_TRUE(linesWith("END-OF-BIG").empty());
    size_t logged = 0;
    for (const auto& line : log())
        logged += line.size();
    // Bounds the sum of all lines, which would catch the value being logged in many small pieces
    // that each pass the checks above.
    EXPECT_LT(logged, 64u * 1024) << "the whole log of the page";
}

// Every keyed operation of the signature module, asynchronous and synchronous: neither the bridge's
// lines nor the module's own ones show the key, the vector or the password.
TEST_F(CallLogPageTest, NoSignatureOperationLogsItsKeys)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready"), true);
    // Key, vector and password share one text, so a single search at the end covers all three.
    const std::string secret = "Zq7secretKEY";
    const std::vector<std::string> operations = { "aes", "aesDecode", "aesCBC", "aesDecodeCBC", "aesECB",
        "aesDecodeECB", "aesECBAsymmetric", "desECB", "desDecodeECB", "hmacSha1", "rsaDecode" };
    std::string script = "var answered = 0; var sig = kiv.require('signature');"
                         "var param = { data: '00zz', key: '"
        + secret + "', iv: '" + secret + "', password: '" + secret + "' };";
    // Each operation runs twice, with a callback and in its Sync form. Only the callbacks raise
    // the counter, so it ends at the number of operations, 11.
    for (const auto& operation : operations)
        script
            += "sig." + operation + "(param, function () { answered++; }); sig." + operation + "Sync(param);";
    // aesFileSync is called apart from the others because it takes paths instead of data. Its
    // source does not have to exist, since only the logging is checked.
    script += "sig.aesFileSync({ path: 'box://none', savePath: 'box://out', key: '" + secret + "', iv: '"
        + secret + "' }); 0";
    evaluate(*page, script);
    // Counts answers, not successes: an operation that refuses the odd data has to answer too, and
    // its error path must keep the keys out of the log as well.
    ASSERT_TRUE(waitForScript(*page, "answered === " + std::to_string(operations.size())));
    for (const auto& operation : operations) {
        // The newline separates aes from aesDecode and from aesSync, which all begin alike.
        EXPECT_EQ(linesWith("method:signature." + operation + "\n").size(), 1u) << operation;
        EXPECT_EQ(linesWith("method:signature." + operation + "Sync\n").size(), 1u) << operation;
    }
    EXPECT_EQ(linesWith("method:signature.aesFileSync\n").size(), 1u);
    EXPECT_TRUE(linesWith(secret).empty()) << testing::PrintToString(linesWith(secret));
}

// A secret answer masks only the answers to the call that asked for it.
TEST_F(CallLogPageTest, OnlyTheSecureValueAnswerIsMaskedWhole)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready"), true);
    // The md5 call starts inside the callback of loadSecureValue, so its answer follows the masked
    // one. Both answers carry their result under "value", and only the first may be hidden.
    evaluate(*page,
        "var got = {};"
        "kiv.loadSecureValue({ key: 'apiSecret' }, function (ret) { got.secure = ret;"
        "  kiv.require('signature').md5({ data: 'abc' }, function (ret) { got.md5 = ret; }); }); 0");
    ASSERT_TRUE(waitForScript(*page, "got.md5 !== undefined"));
    EXPECT_EQ(evaluate(*page, "got.secure.value"), secureValue);
    // The digest of "abc" appears in clear, so the mask did not carry over to the next call.
    EXPECT_EQ(linesWith("value = 900150983CD24FB0D6963F7D28E17F72;").size(), 1u)
        << testing::PrintToString(log());
    EXPECT_TRUE(linesWith(secureValue).empty()) << testing::PrintToString(log());
}

} // namespace

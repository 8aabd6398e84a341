// The signature module without a display: its operations called by name as the bridge calls them,
// answers recorded by the page, and every cipher checked against the openssl command-line tool.

#include "modules/data/signature/XQSignature.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/signature/XQDataCipher.h"
#include "modules/data/signature/XQEncryptionTools.h"
#include "modules/data/signature/XQSignatureCodecs.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "tests/modules/data/signature/SignatureTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using sigtest::hexOf;
using sigtest::hexOfFile;
using sigtest::readFile;
using sigtest::run;
using sigtest::writeFile;

// The salt given to the openssl tool when it repeats the password derivation. AESKeyForPassword
// must use the same 16 bytes, or the two derived keys differ.
constexpr const char* saltHex = "9e4ab7f2c61d58e3a7b94f0c2d6e81b5";
// The initial vector for the tool's runs that check aes and aesDecode. In CBC it enters the first
// block and, through chaining, every later one, so a different vector changes the whole cipher
// text.
constexpr const char* vectorHex = "e7c2916fd48a3b50c9e1f26a7d34b8e5";

// The text's bytes in a zero-filled field of `size` bytes, as hexadecimal.
std::string fieldHex(std::string_view text, size_t size)
{
    // The text overwrites the front of a field of zeros: "k" in a field of 4 gives 6b000000. A
    // longer text loses its tail, and since as many bytes are replaced as inserted, the result is
    // always 2 * size digits.
    std::string field(size, '\0');
    field.replace(0, std::min(size, text.size()), text.substr(0, size));
    return hexOf(field);
}

// Fixture that calls operations by name through the module's bridge entry points, lets the page
// record the answers and hands them back as values. Tests normally use value() for success and
// failure() for errors; both rest on async(), which needs the answer to arrive before the call
// returns.
class SignatureTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_page = std::make_shared<sigtest::SignaturePage>();
        auto object = XQRuntime::createInstance("XQSignature");
        // The cast gives null both when nothing was created under the name and when the object is
        // of another type. The fatal assertion then ends SetUp, and googletest skips the test
        // body, so m_module is not dereferenced.
        m_module = std::dynamic_pointer_cast<XQSignature>(object);
        ASSERT_TRUE(m_module) << "the module registers itself";
        ASSERT_TRUE(m_module->initWithXQWebView(m_page));
        XQEngine::engine()->configuration()->setEnableLog(true);
        // Collects log lines in m_log for logged(). The callback captures this fixture, so it must
        // not stay installed after the fixture is gone.
        m_sink.emplace(base::Log::setSink, [this](std::string_view line) { m_log.emplace_back(line); });
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed halfway; resetting an optional that was
        // never filled does nothing.
        m_sink.reset();
        XQEngine::engine()->configuration()->setEnableLog(false);
    }

    // The twin's value (null for no value).
    base::Value sync(const std::string& operation, base::Value param)
    {
        // The selector is built from the name, so "md5" calls "md5Sync:". An absent result becomes
        // null, which tests can tell apart from the empty string that failing twins return.
        XQValue result = m_module->xq_invokeMethod(operation + "Sync:", XQValue(std::move(param)));
        const base::Value* value = result.value();
        return value ? *value : base::Value();
    }
    // The asynchronous operation's single answer: {"ret": ..., "err": ...}.
    base::Value async(const std::string& operation, base::Value param)
    {
        // The count is taken first so that exactly one new reply can be demanded as soon as the
        // call returns. Work that answers later, such as a running aesFile, has to go through
        // SignatureFileTest::aesFile instead.
        size_t before = m_page->replies().size();
        param["cbId"] = ++m_cbId;
        m_module->xq_invokeNoReturnMethod(operation + ":", XQValue(std::move(param)));
        EXPECT_EQ(m_page->replies().size(), before + 1) << operation;
        // EXPECT_EQ does not stop the function, so without this guard back() could be called on an
        // empty list or return the reply to an earlier call.
        if (m_page->replies().size() != before + 1)
            return base::Value::object();
        return reply(m_page->replies().back());
    }
    // Folds the two optional halves of a reply into one object. An absent half becomes null, which
    // is how value() recognises that no error was sent.
    static base::Value reply(const sigtest::SignaturePage::Reply& reply)
    {
        EXPECT_FALSE(reply.final) << "every answer keeps the page's callback";
        base::Value both = base::Value::object();
        both["ret"] = reply.ret.value_or(base::Value());
        both["err"] = reply.err.value_or(base::Value());
        return both;
    }
    // The value of a successful asynchronous answer, checked to agree with the twin's.
    std::string value(const std::string& operation, const base::Value& param)
    {
        // Both calls work on copies of param: async() adds its cbId to its own copy, so the twin
        // gets the parameters without one.
        base::Value answer = async(operation, param);
        EXPECT_EQ(answer["ret"]["status"], true) << operation << " " << answer.dump();
        EXPECT_TRUE(answer["err"].is_null()) << operation;
        std::string text = answer["ret"].value("value", std::string());
        // RSA padding is random: each encryption differs, so only the twin's form can be compared.
        base::Value twin = sync(operation, param);
        if (operation == "rsa") {
            // A twin that is not a string counts as length 0 and so fails against a non-empty
            // answer. Equal lengths are all that can be asked, since both forms encipher the same
            // text under the same key with different padding.
            EXPECT_EQ(twin.is_string() ? twin.get<std::string>().size() : 0u, text.size());
        } else {
            EXPECT_EQ(twin, text) << operation;
        }
        return text;
    }
    // The failure code of an asynchronous answer, checked to answer {"status": false}.
    int64_t failure(const std::string& operation, const base::Value& param)
    {
        // Requires "ret" to hold nothing but the false status and "err" to carry no message. A
        // missing code comes back as 0, which matches none of the codes the tests expect. Only the
        // asynchronous form is checked here; tests compare the twin's result themselves where it
        // matters.
        base::Value answer = async(operation, param);
        EXPECT_EQ(answer["ret"], (base::Value { { "status", false } })) << operation;
        EXPECT_FALSE(answer["err"].contains("msg"));
        return answer["err"].value("code", int64_t(0));
    }
    // Searches the lines captured since SetUp installed the sink. It serves both ways: to show
    // that a cipher failure was reported and that a password was not.
    bool logged(std::string_view piece) const
    {
        for (const auto& line : m_log) {
            if (line.find(piece) != std::string::npos)
                return true;
        }
        return false;
    }
    // A page path under "box://" and the file it resolves to.
    std::string boxFile(const std::string& name) const
    {
        // The result is dereferenced unchecked, so the name must be one that resolves inside the
        // sandbox.
        return *XQPathResolver::getPathWithXQSchemeURL("box://" + name);
    }

    // Declared first, so it is constructed before the page and the module and destroyed after
    // them.
    xqtest::SandboxScope m_sandbox;
    xqtest::TemporaryDirectory m_work; // outside the sandbox: the openssl tool's files
    std::shared_ptr<sigtest::SignaturePage> m_page;
    std::shared_ptr<XQSignature> m_module;
    // The last callback id handed out. async() and SignatureFileTest::aesFile both count it up, so
    // ids do not repeat within a test.
    int64_t m_cbId = 0;
    // Declared before m_sink, so it outlives the callback that appends to it.
    std::vector<std::string> m_log;
    // Optional because the sink is swapped in by SetUp and not when the fixture is constructed.
    std::optional<xqtest::SwapScope<base::Log::Sink>> m_sink;
};

// Digests, HMAC and Base64 -----------------------------------------------------------------------------

TEST_F(SignatureTest, DigestsAgreeWithTheOpensslTool)
{
    // ASCII, multi-byte UTF-8, and a text that spans many of the 64-byte blocks these digests work
    // on.
    const std::vector<std::string> texts = { "abc", "héllo 中文", std::string(1000, 'x') };
    for (const auto& text : texts) {
        std::string input = m_work.file("in");
        writeFile(input, text);
        auto digest = [&](const std::string& args) {
            // With -r the tool prints the digest first, then a space and the file name, so the
            // part before the first space is the bare hexadecimal.
            auto out = run("openssl dgst " + args + " -r " + input);
            EXPECT_TRUE(out) << args;
            return out ? out->substr(0, out->find(' ')) : std::string();
        };
        std::string md5 = digest("-md5"), sha1 = digest("-sha1"), sha256 = digest("-sha256");
        auto upper = [](std::string s) {
            for (char& c : s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        };
        // The letter case depends on the operation. md5 and sha1 answer in upper case unless
        // "uppercase" is false, and the string "false" counts as false. sha256 and hmacSha1 answer
        // in lower case, and for sha256 even a true "uppercase" changes nothing.
        EXPECT_EQ(value("md5", { { "data", text } }), upper(md5));
        EXPECT_EQ(value("md5", { { "data", text }, { "uppercase", false } }), md5);
        EXPECT_EQ(value("sha1", { { "data", text } }), upper(sha1));
        EXPECT_EQ(value("sha1", { { "data", text }, { "uppercase", "false" } }), sha1);
        EXPECT_EQ(value("sha256", { { "data", text }, { "uppercase", true } }), sha256);
        EXPECT_EQ(value("hmacSha1", { { "data", text }, { "key", "k3y" } }), digest("-sha1 -hmac k3y"));
        // A key of one zero byte is the empty key (HMAC pads keys with zeros).
        EXPECT_EQ(value("hmacSha1", { { "data", text } }), digest("-sha1 -mac HMAC -macopt hexkey:00"));
    }
    // A number is digested as its text.
    EXPECT_EQ(value("sha256", { { "data", 123 } }), value("sha256", { { "data", "123" } }));
}

TEST_F(SignatureTest, MD5AndHMACStopAtANulWhileSHADigestsTheWholeText)
{
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would end after "ab".
    std::string withNul("ab\0cd", 5);
    EXPECT_EQ(value("md5", { { "data", withNul } }), value("md5", { { "data", "ab" } }));
    EXPECT_EQ(value("hmacSha1", { { "data", withNul }, { "key", std::string("k\0z", 3) } }),
        value("hmacSha1", { { "data", "ab" }, { "key", "k" } }));
    // If the digest stopped at the zero byte it would equal that of "ab", so a difference shows
    // that the tail was included.
    EXPECT_NE(value("sha1", { { "data", withNul } }), value("sha1", { { "data", "ab" } }));
    EXPECT_NE(value("sha256", { { "data", withNul } }), value("sha256", { { "data", "ab" } }));
}

TEST_F(SignatureTest, EveryOperationAnswersCodeOneWithoutData)
{
    // Two ways of having no data are covered: an empty string for the asynchronous form, which
    // must answer code 1, and no parameters at all for the twin, which must answer an empty
    // string.
    for (const char* operation :
        { "md5", "sha1", "sha256", "hmacSha1", "base64", "base64Decode", "aes", "aesDecode", "aesCBC",
            "aesDecodeCBC", "aesECB", "aesDecodeECB", "rsa", "rsaDecode", "desECB", "desDecodeECB" }) {
        EXPECT_EQ(failure(operation, { { "data", "" } }), 1) << operation;
        EXPECT_EQ(sync(operation, base::Value::object()), "") << operation;
    }
    // Kept out of the loop because aesECBAsymmetric has no twin, and because aesFile needs a path,
    // left out here, and not data.
    EXPECT_EQ(failure("aesECBAsymmetric", base::Value::object()), 1);
    EXPECT_EQ(failure("aesFile", { { "key", "k" } }), 1);
    EXPECT_EQ(sync("aesFile", base::Value::object()), "");
    // Without a callback the operation runs; the bridge drops its answer.
    m_module->xq_invokeNoReturnMethod("md5:", XQValue(base::Value { { "data", "x" } }));
    // The page here still records the answer, under the id -1 that stands for a missing cbId.
    EXPECT_EQ(m_page->replies().back().cbId, -1);
}

TEST_F(SignatureTest, Base64AndItsStrictDecoding)
{
    EXPECT_EQ(value("base64", { { "data", "héllo" } }), "aMOpbGxv");
    EXPECT_EQ(value("base64Decode", { { "data", "aMOp\nbG xv" } }), "héllo");
    EXPECT_EQ(value("base64Decode", { { "data", "YQ==" } }), "a");
    // White space is skipped, as above, but the padding must be there: "YQ==" decodes while "YQ"
    // fails. A character outside the alphabet fails too, and so does a text of white space alone,
    // which gets -1 and not the code 1 of empty data.
    EXPECT_EQ(failure("base64Decode", { { "data", "YQ" } }), -1);
    EXPECT_EQ(failure("base64Decode", { { "data", "Y-Q=" } }), -1);
    EXPECT_EQ(failure("base64Decode", { { "data", " \n " } }), -1);
    // Bytes that are not UTF-8: hexadecimal from the operation, no value from the twin.
    EXPECT_EQ(async("base64Decode", { { "data", "//4A" } })["ret"]["value"], "fffe00");
    // The four characters stand for the six-bit values 63, 63, 56 and 0, which join into the bytes
    // ff fe 00. The byte ff cannot occur in UTF-8, so the twin has no string to give and answers
    // null, while malformed Base64 on the next line gives an empty string.
    EXPECT_TRUE(sync("base64Decode", { { "data", "//4A" } }).is_null());
    EXPECT_EQ(sync("base64Decode", { { "data", "YQ" } }), "");
}

// The codecs ----------------------------------------------------------------------------------------------

TEST_F(SignatureTest, TheTextCodecsKeepTheirOwnForms)
{
    using namespace signature;
    auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    std::vector<uint8_t> one = { 0xfb };
    // The byte fb splits into the six-bit values 62 and 48, '+' and 'w'. The first codec leaves
    // off the padding and the other two keep it; the argument 99, larger than the data, changes
    // nothing.
    EXPECT_EQ(newStringInBase64FromData(one), "+w");
    EXPECT_EQ(base64Encoding(one), "+w==");
    EXPECT_EQ(base64StringFromData(one, 99), "+w==");
    EXPECT_EQ(hexStringFromData(bytes("\xAB\x01")), "ab01");
    // A null pointer gives the empty string even when the count claims four bytes.
    EXPECT_EQ(XQConvertUtil::parseByteArray2HexString(nullptr, 4), "");

    // An empty optional as the expected result means that the decoder must refuse the text.
    struct StrictCase {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Line breaks and missing or misplaced '=' are accepted, but '-', '_' and non-ASCII characters
    // are refused. "aGVsb" fails because one character is left after the group of four, and its
    // six bits cannot make a byte. An empty text is a success with no bytes.
    for (const StrictCase& c : std::vector<StrictCase> { { "aGVsbG8=", "hello" }, { "aGVs\r\nbG8=", "hello" },
             { "aGVsbG8", "hello" }, { "a=GVsbG8", "hello" }, { "", "" }, { "aGVs-bG8=", std::nullopt },
             { "aGVs_bG8=", std::nullopt }, { "aGVsé", std::nullopt }, { "aGVsb", std::nullopt } }) {
        auto decoded = dataWithBase64EncodedString(c.text);
        // Being fatal, this check makes the dereference of c.bytes below valid whenever something
        // was decoded.
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
        if (decoded) {
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
        }
    }
    struct LenientCase {
        const char* text;
        std::string bytes;
    };
    // This decoder returns bytes for every text here and has no failure result. It skips '-',
    // stops at the first '=', and drops a last group that is neither full nor padded: "aGVsbG8"
    // yields "hel", where the strict decoder gives "hello". In "aGVsb=" the single character
    // before the '=' adds no byte.
    for (const LenientCase& c : std::vector<LenientCase> { { "aGVs-bG8=", "hello" }, { "aGVsbG8", "hel" },
             { "aGVsbA==ZZZZ", "hell" }, { "aGVsb=", "hel" }, { "=aGVs", "" }, { "", "" } }) {
        auto decoded = base64DataFromString(c.text);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.text;
    }
    // Three digits are treated differently by each converter: this one fills up on the left, so
    // "abc" becomes 0a bc; hex2data drops the last digit and gives ab; parseHexToByteArray gives
    // no result.
    EXPECT_EQ(
        hexOf(std::string_view(reinterpret_cast<const char*>(hexStringFromStr("abc")->data()), 2)), "0abc");
    EXPECT_FALSE(hexStringFromStr(""));
    EXPECT_EQ(m_module->hex2data("abc"), std::vector<uint8_t>({ 0xab }));
    EXPECT_EQ(m_module->hex2data("ABcd"), std::vector<uint8_t>({ 0xab, 0xcd }));
    EXPECT_EQ(XQConvertUtil::parseHexToByteArray("abCD"), std::vector<uint8_t>({ 0xab, 0xcd }));
    // An odd count of digits: the last has no partner and is never read past.
    EXPECT_FALSE(XQConvertUtil::parseHexToByteArray("abc"));
}

// AES -------------------------------------------------------------------------------------------------------

TEST_F(SignatureTest, ThePasswordKeyAndAESAgreeWithTheOpensslTool)
{
    // An empty password, one with multi-byte characters and one longer than 16 bytes. The whole
    // password enters the derivation, so the long one must not be cut to a key size.
    for (const std::string password : { "", "pässword", "a much longer password than sixteen bytes" }) {
        auto kdf = run("openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt 'pass:" + password
            + "' -kdfopt hexsalt:" + saltHex + " -kdfopt iter:10000 PBKDF2");
        ASSERT_TRUE(kdf) << "openssl kdf";
        std::string expected;
        // The tool prints the key as upper-case pairs separated by colons. Keeping only the
        // digits, in lower case, gives a form that can be compared with hexOf and passed on to -K.
        for (char c : *kdf) {
            if (std::isxdigit(static_cast<unsigned char>(c)))
                expected.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        auto key = signature::AESKeyForPassword(password);
        ASSERT_TRUE(key);
        EXPECT_EQ(hexOf(std::string_view(reinterpret_cast<const char*>(key->data()), key->size())), expected);

        std::string text = "the quick brown fox 中文";
        std::string cipherText = value("aes", { { "data", text }, { "key", password } });
        writeFile(m_work.file("plain"), text);
        // Given -K and -iv, the tool derives no key and writes no salt header, so its output file
        // holds the bare cipher blocks and can be compared byte for byte.
        ASSERT_TRUE(run("openssl enc -aes-256-cbc -K " + expected + " -iv " + vectorHex + " -in "
            + m_work.file("plain") + " -out " + m_work.file("cipher")));
        auto tool = signature::dataWithBase64EncodedString(cipherText);
        ASSERT_TRUE(tool);
        EXPECT_EQ(hexOf(std::string_view(reinterpret_cast<const char*>(tool->data()), tool->size())),
            hexOfFile(m_work.file("cipher")));
        // Back again, also with line breaks inside the Base64 text.
        std::string broken = cipherText.substr(0, 10) + "\n " + cipherText.substr(10);
        EXPECT_EQ(value("aesDecode", { { "data", broken }, { "key", password } }), text);
    }
    // Sixteen Base64 characters ending in two '=' are 10 bytes. The decoder accepts them, but 10
    // is not a multiple of the 16-byte block, so it is the cipher that fails.
    EXPECT_EQ(failure("aesDecode", { { "data", "bm90IGNpcGhlcg==" }, { "key", "k" } }), -1);
    EXPECT_EQ(sync("aesDecode", { { "data", "bm90IGNpcGhlcg==" }, { "key", "k" } }), "");
}

TEST_F(SignatureTest, AESDecodeTwinAnswersHexadecimalForPlainBytesThatAreNotUTF8)
{
    // The derived key is a temporary that lives to the end of this statement; hexOf copies its
    // digits out before then.
    std::string key = hexOf(
        std::string_view(reinterpret_cast<const char*>(signature::AESKeyForPassword("k")->data()), 32));
    writeFile(m_work.file("plain"), "\xff\xfe");
    ASSERT_TRUE(run("openssl enc -aes-256-cbc -base64 -A -K " + key + " -iv " + vectorHex + " -in "
        + m_work.file("plain") + " -out " + m_work.file("cipher")));
    std::string cipherText = readFile(m_work.file("cipher"));
    // White space that the tool may write after the text is cut off, so that only the Base64
    // itself is passed on.
    while (!cipherText.empty() && std::isspace(static_cast<unsigned char>(cipherText.back())))
        cipherText.pop_back();
    // The reverse of base64Decode: here the twin answers in hexadecimal and the asynchronous
    // operation fails, so value() cannot be used for such bytes.
    EXPECT_EQ(sync("aesDecode", { { "data", cipherText }, { "key", "k" } }), "fffe");
    EXPECT_EQ(failure("aesDecode", { { "data", cipherText }, { "key", "k" } }), -1);
}

TEST_F(SignatureTest, AES128CBCZeroFillsShortKeysAndVectors)
{
    struct Case {
        std::string key, iv, keyLength;
    };
    // Keys and vectors that are empty, short, exact and too long. The tool runs AES-128 for each
    // of them, so a "keyLength" of 256 must not change the cipher.
    for (const Case& c : std::vector<Case> { { "", "", "" }, { "k", "v", "" },
             { "0123456789abcdef", "fedcba9876543210", "256" },
             { "0123456789abcdefEXTRA", "fedcba9876543210EXTRA", "" } }) {
        std::string text = "AES-128 text, 中文";
        writeFile(m_work.file("plain"), text);
        ASSERT_TRUE(run("openssl enc -aes-128-cbc -K " + fieldHex(c.key, 16) + " -iv " + fieldHex(c.iv, 16)
            + " -in " + m_work.file("plain") + " -out " + m_work.file("cipher")));
        std::string expected = hexOfFile(m_work.file("cipher"));
        // aesCBC answers in upper-case hexadecimal, while hexOfFile gives lower case.
        for (char& ch : expected)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        base::Value param
            = { { "data", text }, { "key", c.key }, { "iv", c.iv }, { "keyLength", c.keyLength } };
        EXPECT_EQ(value("aesCBC", param), expected) << c.key;
        param["data"] = expected;
        EXPECT_EQ(value("aesDecodeCBC", param), text);
        // Turned back to lower case to show that deciphering reads digits of either case.
        for (char& ch : expected)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        param["data"] = expected;
        EXPECT_EQ(value("aesDecodeCBC", param), text);
    }
    // Two bytes are not a whole block, so the cipher refuses them.
    EXPECT_EQ(failure("aesDecodeCBC", { { "data", "00ff" } }), -1);
    // An odd last digit is ignored, never read past.
    EXPECT_EQ(failure("aesDecodeCBC", { { "data", "abc" } }), -1);
}

TEST_F(SignatureTest, HashedKeyAESIsCBCUnderTheSHA256OfTheKey)
{
    for (const std::string key : { "", "secret" }) {
        // The key reaches the tool through a file, which lets an empty key be hashed without any
        // shell quoting.
        writeFile(m_work.file("key"), key);
        auto digest = run("openssl dgst -sha256 -r " + m_work.file("key"));
        ASSERT_TRUE(digest);
        // The 64 digits are the 32 bytes of the digest, used directly as the AES-256 key. No salt
        // or iteration is involved, unlike the password key of "aes".
        std::string keyHex = digest->substr(0, 64);
        // The texts are 15, 16 and 20 bytes long. Padding fills the first to one block of 16, adds
        // a whole block to the second, and brings the third to 32.
        for (const std::string text : { "fifteen bytes!!", "sixteen bytes!!!", "中文 and more text" }) {
            writeFile(m_work.file("plain"), text);
            ASSERT_TRUE(
                run("openssl enc -aes-256-cbc -K " + keyHex + " -iv 00000000000000000000000000000000 -in "
                    + m_work.file("plain") + " -out " + m_work.file("cipher")));
            std::string expectedHex = hexOfFile(m_work.file("cipher"));
            // When enciphering, "encoding" 1 asks for hexadecimal and leaving it out gives Base64.
            // When deciphering, the calls below pass 2 for hexadecimal and 0 for Base64.
            std::string hex = value("aesECB", { { "data", text }, { "key", key }, { "encoding", 1 } });
            EXPECT_EQ(hex, expectedHex);
            std::string base64 = value("aesECB", { { "data", text }, { "key", key } });
            // Base64 turns 16 bytes into 24 characters and 32 bytes into 44, padding included, so
            // the length shows how many blocks were made.
            EXPECT_EQ(base64.size(), text.size() < 16 ? 24u : 44u) << text;
            EXPECT_EQ(value("aesDecodeECB", { { "data", hex }, { "key", key }, { "encoding", 2 } }), text);
            EXPECT_EQ(value("aesDecodeECB", { { "data", base64 }, { "key", key }, { "encoding", 0 } }), text);
        }
    }
    // Read as hexadecimal this is two bytes, read as Base64 three; neither is a whole block.
    EXPECT_EQ(failure("aesDecodeECB", { { "data", "abcd" }, { "key", "secret" } }), -1);
}

TEST_F(SignatureTest, TheSingleBlockModeZeroFillsAShortKeyAndDropsThePadding)
{
    for (const std::string key : { "k", "0123456789abcdef", "0123456789abcdefLONGER" }) {
        std::string text = "sixteen bytes!!!";
        writeFile(m_work.file("plain"), text);
        ASSERT_TRUE(run("openssl enc -aes-128-ecb -K " + fieldHex(key, 16) + " -in " + m_work.file("plain")
            + " -out " + m_work.file("cipher")));
        std::string tool = readFile(m_work.file("cipher"));
        // Called through async() and not value(), because this operation has no twin to compare
        // with, as the selector check below confirms.
        base::Value answer = async("aesECBAsymmetric", { { "data", text }, { "key", key } });
        EXPECT_EQ(answer["ret"]["status"], true);
        // Encoded with the codec that leaves off '=', since that is the form the operation answers
        // with.
        std::string expected
            = signature::newStringInBase64FromData(std::vector<uint8_t>(tool.begin(), tool.end()));
        EXPECT_EQ(answer["ret"]["value"], expected);
        // The 16-byte text grows to 32 bytes with its padding block. These make 44 Base64
        // characters, the last of them a single '=', so 43 remain without it.
        EXPECT_EQ(expected.size(), 43u);
    }
    EXPECT_FALSE(m_module->xq_respondsSelector("aesECBAsymmetricSync:"));
    // The cipher's failure is reported, not an empty success: the same cipher deciphering bytes
    // that are not whole blocks.
    std::vector<uint8_t> notBlocks = { 1, 2, 3 };
    EXPECT_FALSE(signature::doCipher(notBlocks, {}, 1));
    EXPECT_TRUE(logged("CCCrypt status:"));
}

// The file operation ----------------------------------------------------------------------------------------

class SignatureFileTest : public SignatureTest {
protected:
    // The single answer of an asynchronous "aesFile", which comes later, on the main thread.
    base::Value aesFile(base::Value param)
    {
        // Like async(), but the call returns before the work is done, so the helper waits for the
        // number of replies to grow. It also checks that the answer was delivered on the thread
        // that runs the test.
        size_t before = m_page->replies().size();
        param["cbId"] = ++m_cbId;
        m_module->xq_invokeNoReturnMethod("aesFile:", XQValue(std::move(param)));
        EXPECT_TRUE(xqtest::waitFor([&] { return m_page->replies().size() > before; }));
        if (m_page->replies().size() != before + 1)
            return base::Value::object();
        EXPECT_EQ(m_page->replies().back().thread, m_mainThread);
        return reply(m_page->replies().back());
    }
    // The cipher text that aesFile should produce, made by the tool with the key derived from the
    // password and the vector filled with zeros to 16 bytes. Each call overwrites the same output
    // file, so the bytes are returned and not a path.
    std::string toolCipher(const std::string& password, const std::string& iv, const std::string& input)
    {
        auto key = signature::AESKeyForPassword(password);
        std::string keyHex = hexOf(std::string_view(reinterpret_cast<const char*>(key->data()), key->size()));
        EXPECT_TRUE(run("openssl enc -aes-256-cbc -K " + keyHex + " -iv " + fieldHex(iv, 16) + " -in " + input
            + " -out " + m_work.file("tool")));
        return readFile(m_work.file("tool"));
    }
    // Taken while the fixture is constructed, on the same thread that then runs the test body.
    std::thread::id m_mainThread = std::this_thread::get_id();
};

TEST_F(SignatureFileTest, AFileRoundTripIsAnsweredFromTheBackground)
{
    // These are 2,621,447 bytes. The last seven do not fill a 16-byte block, so the padding after
    // the final piece is exercised as well.
    std::string content(5 * 512 * 1024 + 7, '\0'); // more than one piece of the file cipher
    // The fixed seed gives the same content on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : content)
        c = static_cast<char>(random());
    std::string source = boxFile("in/data.bin");
    // writeFile does not create folders, so "in" has to exist before the source can be written.
    ASSERT_TRUE(base::FileUtils::createDirectory(source.substr(0, source.rfind('/'))));
    writeFile(source, content);

    base::Value answer = aesFile({ { "path", "box://in/data.bin" }, { "key", "pw" }, { "iv", "short" } });
    ASSERT_EQ(answer["ret"]["status"], true) << answer.dump();
    // Without a "savePath" the result goes to the module's own cache folder under the source's
    // file name. The answer names it by its resolved path and carries no "value".
    std::string target = answer["ret"]["absolutePath"];
    EXPECT_EQ(target, *XQPathResolver::getPathWithXQSchemeURL("cache://signature/data.bin"));
    EXPECT_FALSE(answer["ret"].contains("value"));
    EXPECT_EQ(readFile(target), toolCipher("pw", "short", source));

    // The cipher text just made becomes the source. The test does not create the "out" folder, so
    // the operation has to make it for the target.
    base::Value back = aesFile({ { "path", "cache://signature/data.bin" },
        { "savePath", "box://out/plain.bin" }, { "key", "pw" }, { "iv", "short" }, { "action", "decode" } });
    ASSERT_EQ(back["ret"]["status"], true) << back.dump();
    EXPECT_EQ(readFile(boxFile("out/plain.bin")), content);

    // Only the exact "decode" deciphers; the twin does the same work on the calling thread.
    std::string twin = sync("aesFile",
        { { "path", "box://in/data.bin" }, { "savePath", "box://out/twin.bin" }, { "key", "pw" },
            { "iv", "short" }, { "action", "DECODE" } });
    // The twin answers the target's path itself and not an object. Its file equals the first
    // cipher text, which shows that "DECODE" was taken as enciphering: the same key, vector and
    // content give the same bytes.
    EXPECT_EQ(twin, boxFile("out/twin.bin"));
    EXPECT_EQ(readFile(twin), readFile(target));
}

TEST_F(SignatureFileTest, ATargetThatIsItsSourceKeepsTheSource)
{
    // The content is 16 bytes, one whole block, so its length alone cannot make deciphering fail;
    // the padding found in the deciphered block does.
    std::string source = boxFile("same.txt");
    writeFile(source, "precious content");
    // A cipher failure (deciphering plain text) leaves the source as it was.
    base::Value failed = aesFile({ { "path", "box://same.txt" }, { "savePath", "box://same.txt" },
        { "key", "k" }, { "action", "decode" } });
    EXPECT_EQ(failed["err"]["code"], -1);
    EXPECT_EQ(readFile(source), "precious content");
    // Lists the folder that holds the source, where a temporary file left beside it would show up.
    auto entries = base::FileUtils::listDirectory(source.substr(0, source.rfind('/')));
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, std::vector<std::string> { "same.txt" }) << "no half-written file is left behind";
    // Success replaces it with the result only once the result is whole.
    base::Value done
        = aesFile({ { "path", "box://same.txt" }, { "savePath", "box://./same.txt" }, { "key", "k" } });
    ASSERT_EQ(done["ret"]["status"], true) << done.dump();
    // The source now holds cipher text, so the tool gets its own copy of the original to encipher.
    writeFile(m_work.file("orig"), "precious content");
    EXPECT_EQ(readFile(source), toolCipher("k", "", m_work.file("orig")));
    // The default target of a file in the module's own folder is that file.
    std::string cached = *XQPathResolver::getPathWithXQSchemeURL("cache://signature/again.txt");
    ASSERT_TRUE(base::FileUtils::createDirectory(cached.substr(0, cached.rfind('/'))));
    writeFile(cached, "again");
    // No "savePath" is given, and the default target, the cache folder plus the source's name,
    // turns out to be the source itself.
    EXPECT_EQ(sync("aesFile", { { "path", "cache://signature/again.txt" }, { "key", "k" } }), cached);
    writeFile(m_work.file("again"), "again");
    EXPECT_EQ(readFile(cached), toolCipher("k", "", m_work.file("again")));
}

TEST_F(SignatureFileTest, MissingSourcesAndPathsOutsideTheSandbox)
{
    base::Value missing = aesFile({ { "path", "box://nothing.bin" }, { "key", "k" } });
    EXPECT_EQ(missing["ret"], (base::Value { { "status", false } }));
    EXPECT_EQ(missing["err"]["code"], 3);
    // Nothing is left at the target: no empty file stands for a result that was never made.
    std::string target = *XQPathResolver::getPathWithXQSchemeURL("cache://signature/nothing.bin");
    EXPECT_FALSE(base::FileUtils::exists(target));
    auto entries = base::FileUtils::listDirectory(target.substr(0, target.rfind('/')));
    // The folder may be absent or present; either is fine as long as nothing is in it.
    EXPECT_TRUE(!entries || entries->empty());

    // A source outside the sandbox reads as missing, whatever is there.
    writeFile(m_work.file("outside.bin"), "outside");
    EXPECT_EQ(aesFile({ { "path", m_work.file("outside.bin") }, { "key", "k" } })["err"]["code"], 3);
    EXPECT_EQ(
        aesFile({ { "path", "file://" + m_work.file("outside.bin") }, { "key", "k" } })["err"]["code"], 3);
    EXPECT_EQ(aesFile({ { "path", "box://../../../../outside.bin" }, { "key", "k" } })["err"]["code"], 3);
    // A target outside it, or one of the sandbox's own folders, cannot be made.
    writeFile(boxFile("in.txt"), "x");
    // Two files outside the sandbox, one named directly and one reached by climbing, then two
    // folder roots that cannot be replaced by a file. Code 2 is answered before the call returns,
    // so failure() can be used, while the missing sources above are awaited with aesFile().
    for (std::string savePath : { m_work.file("written.bin"), std::string("box://../../../../../written.bin"),
             std::string("cache://"), std::string("box://") }) {
        EXPECT_EQ(
            failure("aesFile", { { "path", "box://in.txt" }, { "savePath", savePath }, { "key", "k" } }), 2)
            << savePath;
    }
    EXPECT_FALSE(base::FileUtils::exists(m_work.file("written.bin")));
    EXPECT_TRUE(base::FileUtils::isFile(boxFile("in.txt")));
    // Without a "savePath" the target is named after the source. For ".." the answer is the
    // target's code 2 and not the source's code 3.
    EXPECT_EQ(failure("aesFile", { { "path", "box://.." }, { "key", "k" } }), 2);
}

// DES and RSA -----------------------------------------------------------------------------------------------

TEST_F(SignatureTest, DESEnciphersTheBase64FormWithTheLegacyProvider)
{
    // An empty, an exact and an over-long key; fieldHex fills or cuts each to the 8 bytes of a DES
    // key.
    for (const std::string key : { "", "8bytekey", "8bytekeyLONGER" }) {
        for (const std::string text : { "a", "abcd", "中文 text" }) {
            // The operation enciphers the Base64 text of the data and not the data itself, so that
            // text is what the tool must be given.
            writeFile(m_work.file("plain"),
                signature::base64Encoding(std::vector<uint8_t>(text.begin(), text.end())));
            // OpenSSL 3 keeps DES in its legacy provider. Naming a provider turns off the
            // automatic loading of the default one, so both are named.
            ASSERT_TRUE(run("openssl enc -des-ecb -provider legacy -provider default -K " + fieldHex(key, 8)
                + " -in " + m_work.file("plain") + " -out " + m_work.file("cipher")));
            std::string expected = hexOfFile(m_work.file("cipher"));
            // "a" is four Base64 characters, padded to one 8-byte block or 16 digits. "abcd" is
            // eight characters, already a whole block, so a second follows and there are 32
            // digits.
            std::string hex = value("desECB", { { "data", text }, { "key", key } });
            EXPECT_EQ(hex, expected) << text;
            // PKCS #7 adds a whole block to a whole-block input.
            EXPECT_EQ(hex.size(), text == "a" ? 16u : text == "abcd" ? 32u : hex.size());
            EXPECT_EQ(value("desDecodeECB", { { "data", hex }, { "key", key } }), text);
            // The operation answers in lower case; deciphering has to accept upper-case digits as
            // well.
            for (char& c : hex)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(value("desDecodeECB", { { "data", hex }, { "key", key } }), text);
        }
    }
    EXPECT_EQ(failure("desDecodeECB", { { "data", "abc" } }), -1);
    // Sixteen digits are one whole block, so the length is accepted and the padding found after
    // deciphering is what fails.
    EXPECT_EQ(failure("desDecodeECB", { { "data", "0011223344556677" } }), -1);
}

TEST_F(SignatureTest, TheSharedCipherObjectFollowsItsAlgorithm)
{
    // One object is shared by its users and keeps the algorithm last set, so code that relies on
    // it must set the algorithm first.
    auto& tools = XQEncryptionTools::sharedEncryptionTools();
    struct Case {
        uint32_t algorithm;
        int32_t keySize, blockSize;
    };
    // Gives the loop a known starting state, whatever an earlier user of the shared object left
    // behind.
    tools.setAlgorithm(XQEncryptionTools::DES);
    // The order matters: 7 is not a known algorithm, so it is stored and reported, but the sizes
    // stay at the 8 and 8 set by the case before it.
    for (const Case& c : { Case { 0, 16, 16 }, Case { 1, 8, 8 }, Case { 7, 8, 8 } }) {
        tools.setAlgorithm(c.algorithm);
        EXPECT_EQ(tools.algorithm(), c.algorithm);
        EXPECT_EQ(tools.keySize(), c.keySize);
        EXPECT_EQ(tools.blockSize(), c.blockSize);
    }
    // The loop ends on 7, so this call runs with the unknown algorithm.
    EXPECT_FALSE(tools.encryptString("a", "k", std::nullopt)) << "an unknown algorithm enciphers nothing";
    // AES in CBC with a vector: the Base64 form under a zero-filled key and vector.
    tools.setAlgorithm(XQEncryptionTools::AES);
    // A vector of one byte; the tool is given the same byte followed by 15 zeros.
    std::vector<uint8_t> iv = { 'v' };
    auto hex = tools.encryptString("héllo", "k", iv);
    ASSERT_TRUE(hex);
    // The Base64 form of "héllo", written out because this object, like desECB, enciphers that
    // form and not the text.
    writeFile(m_work.file("plain"), "aMOpbGxv");
    ASSERT_TRUE(run("openssl enc -aes-128-cbc -K " + fieldHex("k", 16) + " -iv " + fieldHex("v", 16) + " -in "
        + m_work.file("plain") + " -out " + m_work.file("cipher")));
    EXPECT_EQ(*hex, hexOfFile(m_work.file("cipher")));
}

// Adds freshly made key files to the fixture. The tool works with the PEM files in m_work, the
// module with copies inside the sandbox, so each side can check what the other enciphered.
class SignatureRSATest : public SignatureTest {
protected:
    void SetUp() override
    {
        SignatureTest::SetUp();
        const std::string dir = m_work.path();
        // A single && chain, so any failing step makes run() return none and stops the set-up. It
        // makes a 2048-bit RSA certificate, its key in two PKCS #12 files, the second with the
        // older algorithms that -legacy selects, and an elliptic-curve certificate whose key
        // cannot do RSA.
        ASSERT_TRUE(run("cd " + dir
            + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj /CN=t -days "
              "2"
              " && openssl x509 -in cert.pem -outform DER -out cert.der"
              " && openssl pkcs12 -export -inkey key.pem -in cert.pem -passout pass:s3cret -out id.p12"
              " && openssl pkcs12 -export -legacy -inkey key.pem -in cert.pem -passout pass:s3cret -out "
              "old.p12"
              " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ec.pem"
              " -outform DER -out ec.der -subj /CN=e -days 2"));
        // The module reads key files only from inside the sandbox, so the four it needs are copied
        // there.
        for (const char* name : { "cert.der", "id.p12", "old.p12", "ec.der" })
            ASSERT_TRUE(base::FileUtils::copy(m_work.file(name), boxFile(name)));
    }
    // The tool's decryption of each 256-byte block.
    std::string toolDecrypt(const std::string& base64)
    {
        // A 2048-bit key makes blocks of 256 bytes. Each is deciphered on its own and the plain
        // pieces are joined in order. The input must hold whole blocks, since 256 bytes are read
        // at every offset, and the loop is skipped when the Base64 cannot be decoded.
        auto bytes = signature::dataWithBase64EncodedString(base64);
        EXPECT_TRUE(bytes);
        std::string plain;
        for (size_t offset = 0; bytes && offset < bytes->size(); offset += 256) {
            writeFile(m_work.file("block"),
                std::string_view(reinterpret_cast<const char*>(bytes->data()) + offset, 256));
            auto out = run("openssl pkeyutl -decrypt -inkey " + m_work.file("key.pem")
                + " -pkeyopt rsa_padding_mode:pkcs1 -in " + m_work.file("block"));
            EXPECT_TRUE(out);
            plain += out.value_or("");
        }
        return plain;
    }
};

TEST_F(SignatureRSATest, RSAEnciphersBlocksTheToolDeciphers)
{
    std::string shortText = "hello RSA 中文";
    std::string first = value("rsa", { { "data", shortText }, { "publicKey", "box://cert.der" } });
    // One block of 256 bytes makes 86 Base64 groups of four characters, 344 in all.
    EXPECT_EQ(first.size(), 344u);
    EXPECT_EQ(toolDecrypt(first), shortText);
    // The same text and key must not give the same cipher text twice, because the padding is
    // random.
    EXPECT_NE(value("rsa", { { "data", shortText }, { "publicKey", "box://cert.der" } }), first);

    // One block holds at most 245 bytes, so 300 are split into 245 and 55. The two blocks, 512
    // bytes, make 684 Base64 characters.
    std::string longText(300, 'x');
    std::string two = value("rsa", { { "data", longText }, { "publicKey", "box://cert.der" } });
    EXPECT_EQ(two.size(), 684u);
    EXPECT_EQ(toolDecrypt(two), longText);
    // One block only: a longer cipher text is not split.
    EXPECT_EQ(
        failure("rsaDecode", { { "data", two }, { "privateKey", "box://id.p12" }, { "password", "s3cret" } }),
        -1);

    // The longest text one block holds, back through both kinds of key file.
    std::string full(245, 'y');
    // PKCS #1 padding takes at least 11 bytes of the 256-byte block, which leaves 245 for the
    // text.
    std::string block = value("rsa", { { "data", full }, { "publicKey", "box://cert.der" } });
    EXPECT_EQ(
        value("rsaDecode", { { "data", block }, { "privateKey", "box://id.p12" }, { "password", "s3cret" } }),
        full);
    EXPECT_EQ(value("rsaDecode",
                  { { "data", first }, { "privateKey", "box://old.p12" }, { "password", "s3cret" } }),
        shortText);
}

TEST_F(SignatureRSATest, RSAFailuresAnswerMinusOne)
{
    // A valid cipher text, so that the rsaDecode cases using it fail because of the key file or
    // the password and not because of the data.
    std::string cipherText = value("rsa", { { "data", "abc" }, { "publicKey", "box://cert.der" } });
    struct Case {
        const char* operation;
        base::Value param;
    };
    // The cases cover a wrong or empty password, a file of the wrong kind, a missing file, data
    // that is not Base64, a key of the wrong type and key files outside the sandbox. All must look
    // alike to the page: -1 from the operation and an empty string from the twin.
    for (const Case& c : std::vector<Case> {
             { "rsaDecode",
                 { { "data", cipherText }, { "privateKey", "box://id.p12" }, { "password", "wrong" } } },
             { "rsaDecode",
                 { { "data", cipherText }, { "privateKey", "box://old.p12" }, { "password", "" } } },
             { "rsaDecode",
                 { { "data", cipherText }, { "privateKey", "box://cert.der" }, { "password", "s3cret" } } },
             { "rsaDecode", { { "data", cipherText }, { "privateKey", "box://none.p12" } } },
             { "rsaDecode",
                 { { "data", "not base64!" }, { "privateKey", "box://id.p12" }, { "password", "s3cret" } } },
             // A certificate whose key cannot encipher: no status true with missing output.
             { "rsa", { { "data", "abc" }, { "publicKey", "box://ec.der" } } },
             { "rsa", { { "data", "abc" }, { "publicKey", "box://id.p12" } } },
             { "rsa", { { "data", "abc" }, { "publicKey", "box://none.der" } } },
             // Key files outside the sandbox are not read, whatever is there.
             { "rsa", { { "data", "abc" }, { "publicKey", m_work.file("cert.der") } } },
             { "rsa", { { "data", "abc" }, { "publicKey", "file://" + m_work.file("cert.der") } } },
             { "rsa", { { "data", "abc" }, { "publicKey", "box://../../../../cert.der" } } },
             { "rsaDecode",
                 { { "data", cipherText }, { "privateKey", m_work.file("id.p12") },
                     { "password", "s3cret" } } },
         }) {
        EXPECT_EQ(failure(c.operation, c.param), -1) << c.param.dump();
        EXPECT_EQ(sync(c.operation, c.param), "") << c.param.dump();
    }
    // SetUp switched logging on, so the lines of all the calls above were captured, and neither
    // password may appear in them. The second check also fails if a log message merely uses the
    // word "wrong".
    EXPECT_FALSE(logged("s3cret"));
    EXPECT_FALSE(logged("wrong"));
}

TEST_F(SignatureRSATest, PlainBytesThatAreNotUTF8AnswerHexadecimal)
{
    // The explicit length keeps the zero byte, which would otherwise end the string after two
    // bytes.
    writeFile(m_work.file("bin"), std::string("\xff\xfe\x00\x01", 4));
    // With -certin the tool takes the public key from the certificate, so the block can be
    // deciphered with the key in id.p12.
    ASSERT_TRUE(run("openssl pkeyutl -encrypt -certin -inkey " + m_work.file("cert.pem")
        + " -pkeyopt rsa_padding_mode:pkcs1 -in " + m_work.file("bin") + " -out " + m_work.file("enc")));
    std::string enc = readFile(m_work.file("enc"));
    std::string base64 = signature::base64Encoding(std::vector<uint8_t>(enc.begin(), enc.end()));
    // value() compares the twin too, so here both forms answer in hexadecimal, unlike base64Decode
    // and aesDecode, where the two forms differ on such bytes.
    EXPECT_EQ(value("rsaDecode",
                  { { "data", base64 }, { "privateKey", "box://id.p12" }, { "password", "s3cret" } }),
        "fffe0001");
}

} // namespace

/*
 * Offers digest, HMAC, Base64 and cipher operations to callers in two forms, one answering through
 * a callback event and one returning its value. An operation reads its parameters and returns an
 * Outcome, where code 0 means success. The registration at the end runs the table's operations
 * inside guardedOutcome, then hands the Outcome to answer or to syncValue. The Mode argument tells
 * an operation which form is running, for the cases where the two differ.
 */
#include "modules/data/signature/XQSignature.h"

#include "platform/base/Log.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/data/signature/XQSignatureCodecs.h"
#include "platform/base/Log.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cctype>

namespace {

// The text up to, not including, its first NUL character.
std::string_view untilNul(std::string_view text)
{
    // Without a NUL, find gives npos and substr returns the whole text. The result is a view, so
    // the text must outlive it.
    return text.substr(0, text.find('\0'));
}

std::string uppercased(std::string text)
{
    // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
    // can hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// White space that the strict Base64 reading of "base64Decode" skips.
std::string withoutWhiteSpace(std::string_view text)
{
    // Lets Base64 that was broken into lines, or indented, pass the strict decoder.
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            kept.push_back(c);
    }
    return kept;
}

} // namespace

// The frame -------------------------------------------------------------------------------------------

void XQSignature::answer(const base::Value& param, const Outcome& outcome)
{
    // A call without "cbId" is answered under the id -1.
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    if (outcome.code == 0)
        sendResultEventWithCallbackId(
            cbId, base::Value { { "status", true }, { "value", outcome.value } }, std::nullopt, false);
    else
        sendResultEventWithCallbackId(
            cbId, base::Value { { "status", false } }, base::Value { { "code", outcome.code } }, false);
}

// Folds an Outcome into one return value: an empty string for a failure, whose code is dropped,
// nothing for a null value, and otherwise the value itself.
std::optional<base::Value> XQSignature::syncValue(const Outcome& outcome)
{
    if (outcome.code != 0)
        return base::Value(std::string());
    if (outcome.nullValue)
        return std::nullopt;
    return base::Value(outcome.value);
}

// Digests, HMAC, Base64 --------------------------------------------------------------------------------

XQSignature::Outcome XQSignature::md5(const base::Value& param, Mode)
{
    // The default is an empty string, so absent and empty data are the same failure, code 1. The
    // other operations below read "data" the same way.
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    // Only the part before the first NUL is hashed, unlike in sha1 and sha256, which pass on the
    // whole data: "a", NUL, "b" has the MD5 of "a".
    std::string digits = XQSecurityUtils::md5Value(untilNul(data));
    return Outcome::success(boolValueForKey(param, "uppercase", true) ? uppercased(digits) : digits);
}

XQSignature::Outcome XQSignature::sha1(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    std::string digits = XQSecurityUtils::sha1Value(data);
    return Outcome::success(boolValueForKey(param, "uppercase", true) ? uppercased(digits) : digits);
}

XQSignature::Outcome XQSignature::sha256(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    // The "uppercase" option is not read here; the digits are returned as sha256Value gives them.
    return Outcome::success(getSha256String(data));
}

XQSignature::Outcome XQSignature::hmacSha1(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    // The helper takes the key first and the text second. A missing key becomes an empty one,
    // which is accepted.
    return Outcome::success(hmacSha1(stringValueForKey(param, "key", std::string()), data));
}

XQSignature::Outcome XQSignature::base64(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    return Outcome::success(base64EncodedString(std::string_view(data)));
}

XQSignature::Outcome XQSignature::base64Decode(const base::Value& param, Mode mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto bytes = dataFromBase64String(withoutWhiteSpace(data));
    if (!bytes)
        return Outcome::failure(-1);
    std::string text(bytes->begin(), bytes->end());
    // The two forms part here. For bytes that are not UTF-8, Sync gives a null value and Async
    // gives their hexadecimal digits; for an empty decoded result, Sync succeeds with an empty
    // string and Async fails with -1.
    if (mode == Mode::Sync) {
        // Code 0 with the null flag set, which syncValue turns into nothing rather than an empty
        // string.
        if (!isValidUTF8(text))
            return { 0, {}, true };
        return Outcome::success(std::move(text));
    }
    if (bytes->empty())
        return Outcome::failure(-1);
    // For example "//4=" decodes to the bytes FF FE, which are not UTF-8, so the answer is "fffe".
    if (!isValidUTF8(text))
        return Outcome::success(signature::hexStringFromData(*bytes));
    return Outcome::success(std::move(text));
}

std::string XQSignature::getSha256String(std::string_view text) const
{
    return XQSecurityUtils::sha256Value(text);
}

std::string XQSignature::hmacSha1(std::string_view key, std::string_view text) const
{
    // Key and text both end at their first NUL, so bytes after it do not change the code.
    key = untilNul(key);
    text = untilNul(text);
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac {};
    unsigned length = 0;
    // An empty key is allowed; HMAC wants a non-null pointer for it.
    static const char emptyKey = 0;
    if (!HMAC(EVP_sha1(), key.empty() ? &emptyKey : key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac.data(), &length))
        return {};
    // The buffer has room for the largest digest; length cuts it to the 20 bytes of SHA-1, giving
    // 40 digits.
    return signature::hexStringFromData(std::span<const uint8_t>(mac.data(), length));
}

std::vector<uint8_t> XQSignature::hex2data(std::string_view text) const
{
    return signature::hexPairsToData(text);
}

// Registration ----------------------------------------------------------------------------------------

namespace {

using Operation = XQSignature::Outcome (XQSignature::*)(const base::Value&, XQSignature::Mode);

// One row of the registration table. The name must be a string that lives as long as the program,
// since the registered functions keep only its pointer. The member pointer's type also selects the
// right hmacSha1 of the two overloads.
struct OperationEntry {
    const char* name;
    Operation operation;
    bool hasTwin;
};

// Every operation but the file operation, which has a shape of its own.
constexpr OperationEntry operations[] = {
    { "md5", &XQSignature::md5, true },
    { "sha1", &XQSignature::sha1, true },
    { "sha256", &XQSignature::sha256, true },
    { "hmacSha1", &XQSignature::hmacSha1, true },
    { "base64", &XQSignature::base64, true },
    { "base64Decode", &XQSignature::base64Decode, true },
    { "aes", &XQSignature::aes, true },
    { "aesDecode", &XQSignature::aesDecode, true },
    { "aesCBC", &XQSignature::aesCBC, true },
    { "aesDecodeCBC", &XQSignature::aesDecodeCBC, true },
    { "aesECB", &XQSignature::aesECB, true },
    { "aesDecodeECB", &XQSignature::aesDecodeECB, true },
    { "aesECBAsymmetric", &XQSignature::aesECBAsymmetric, false },
    { "rsa", &XQSignature::rsa, true },
    { "rsaDecode", &XQSignature::rsaDecode, true },
    { "desECB", &XQSignature::desECB, true },
    { "desDecodeECB", &XQSignature::desDecodeECB, true },
};

// An operation whose work throws (memory refused for a page's huge input, a failing library)
// answers as a cipher failure, with a log line: no call, twin or not, can end the program.
template <typename Run> XQSignature::Outcome guardedOutcome(const char* name, Run run)
{
    // Covers the operation alone: sending the answer happens after this returns. In the Sync form
    // the failure reaches the caller as an empty string.
    try {
        return run();
    } catch (const std::exception& error) {
        base::Log::line(std::string("signature ") + name + " failed: " + error.what());
    } catch (...) {
        base::Log::line(std::string("signature ") + name + " failed");
    }
    return XQSignature::Outcome::failure(-1);
}

} // namespace

XQ_REGISTER_CLASS(XQSignature, XQModule)
{
    for (const auto& entry : operations) {
        // Captured by value in the functions below, which are called long after this loop has
        // ended.
        Operation operation = entry.operation;
        // A row named "md5" registers "md5:" and, having a twin, "md5Sync:". A new operation of
        // the same signature therefore needs only a row in the table.
        cls.instanceMethod(std::string(entry.name) + ":",
            [operation, name = entry.name](XQSignature& self, const base::Value& param) {
                self.answer(param,
                    guardedOutcome(name, [&] { return (self.*operation)(param, XQSignature::Mode::Async); }));
            });
        // aesECBAsymmetric has no twin, so it can be reached only through the callback form.
        if (entry.hasTwin)
            cls.instanceMethod(std::string(entry.name) + "Sync:",
                [operation, name = entry.name](XQSignature& self, const base::Value& param) {
                    return XQSignature::syncValue(guardedOutcome(
                        name, [&] { return (self.*operation)(param, XQSignature::Mode::Sync); }));
                });
    }
    // Registered directly, so neither guardedOutcome nor answer is wrapped around it here.
    cls.instanceMethod("aesFile:", &XQSignature::aesFile);
    // aesFileSync takes no Mode and so cannot sit in the table, but its Outcome gets the same
    // guard and conversion as the other Sync forms.
    cls.instanceMethod("aesFileSync:", [](XQSignature& self, const base::Value& param) {
        return XQSignature::syncValue(guardedOutcome("aesFileSync", [&] { return self.aesFileSync(param); }));
    });
}

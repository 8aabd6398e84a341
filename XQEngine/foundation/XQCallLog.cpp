#include "XQEngine/foundation/XQCallLog.h"

#include "XQEngine/foundation/XQValueConversion.h"
#include "platform/base/Limits.h"
#include "platform/base/Log.h"

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Which names name a secret.
//
// A name is cut into lower-case words at every character that is not an ASCII letter or digit
// ("X-Api-Key", "cipher_iv"), between a lower-case letter and a capital ("aesKey"), before the
// last capital of a run followed by a lower-case letter ("AESKey" is "aes", "key"), and between
// letters and digits. It names a secret when
//  - a word contains one of the long secret words below ("password", "userPassword",
//    "accesstoken", "clientSecret", "Set-Cookie", "Proxy-Authorization"), or
//  - a word is one of the short ones ("pwd", "psw"), or
//  - its last word is "key", "iv", "pin" or "pass" ("key", "aesKey", "private_key", "publicKey",
//    "X-Tessaryn-AppKey", "userPin"), or a run-together word of a known kind of key ("apikey",
//    "secretkey", "privatekey").
// Words are matched whole where they are short, so "keyword", "monkey", "keyLength", "keyboard",
// "pinyin", "bypass" and "divider" are not secrets. Public keys are masked too: harmless, and one
// rule is easier to trust than a list of exceptions.
constexpr std::array<std::string_view, 9> containedSecretWords = { "password", "passwd", "passphrase",
    "passcode", "secret", "token", "credential", "authorization", "cookie" };
constexpr std::array<std::string_view, 2> secretWords = { "pwd", "psw" };
constexpr std::array<std::string_view, 4> lastSecretWords = { "key", "iv", "pin", "pass" };
constexpr std::array<std::string_view, 16> keyKinds = { "api", "app", "access", "secret", "private",
    "session", "auth", "aes", "des", "rsa", "hmac", "sign", "signing", "master", "encryption", "client" };

bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::vector<std::string> nameWords(std::string_view name)
{
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            words.push_back(std::exchange(word, {}));
    };
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (!isLower(c) && !isUpper(c) && !isDigit(c)) {
            flush();
            continue;
        }
        if (!word.empty()) {
            char previous = name[i - 1];
            bool next = i + 1 < name.size() && isLower(name[i + 1]);
            if (isDigit(c) != isDigit(previous)
                || (isUpper(c) && (isLower(previous) || (isUpper(previous) && next))))
                flush();
        }
        word += isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
    }
    flush();
    return words;
}

template <size_t N> bool isOneOf(std::string_view word, const std::array<std::string_view, N>& list)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool isKindOfKey(std::string_view word)
{
    constexpr std::string_view key = "key";
    return word.size() > key.size() && word.ends_with(key)
        && isOneOf(word.substr(0, word.size() - key.size()), keyKinds);
}

std::string describe(const std::optional<base::Value>& value)
{
    return value ? XQCallLog::shownValue(*value) : std::string("(null)");
}

// The calls whose answers are secrets, by page and callback id, until their final answer. Kept
// short: an announcement that is never answered (its page went first) is dropped in time.
class SecretAnswers {
public:
    void expect(const void* page, int64_t cbId)
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_calls.begin(), m_calls.end(), Call { page, cbId }) != m_calls.end())
            return;
        if (m_calls.size() >= limit)
            m_calls.pop_front();
        m_calls.push_back({ page, cbId });
    }
    bool answers(const void* page, int64_t cbId, bool final)
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find(m_calls.begin(), m_calls.end(), Call { page, cbId });
        if (found == m_calls.end())
            return false;
        if (final)
            m_calls.erase(found);
        return true;
    }

private:
    using Call = std::pair<const void*, int64_t>;
    static constexpr size_t limit = 256;
    std::mutex m_mutex;
    std::deque<Call> m_calls;
};

SecretAnswers& secretAnswers()
{
    static SecretAnswers answers;
    return answers;
}

// A copy of the value with the mask in place of every text, number and boolean (`everyValue`),
// or of every value under a secret name, at any depth; dictionaries and arrays keep their form.
base::Value maskedCopy(const base::Value& value, bool everyValue)
{
    if (value.is_object()) {
        base::Value copy = base::Value::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            bool secret = !everyValue && XQCallLog::isSecretName(it.key());
            copy[it.key()]
                = secret ? base::Value(std::string(XQCallLog::mask)) : maskedCopy(it.value(), everyValue);
        }
        return copy;
    }
    if (value.is_array()) {
        base::Value copy = base::Value::array();
        for (const auto& element : value)
            copy.push_back(maskedCopy(element, everyValue));
        return copy;
    }
    return everyValue && !value.is_null() ? base::Value(std::string(XQCallLog::mask)) : value;
}

} // namespace

bool XQCallLog::isSecretName(std::string_view name)
{
    std::vector<std::string> words = nameWords(name);
    if (words.empty())
        return false;
    for (const std::string& word : words) {
        if (isOneOf(word, secretWords))
            return true;
        for (std::string_view secret : containedSecretWords) {
            if (word.find(secret) != std::string::npos)
                return true;
        }
    }
    const std::string& last = words.back();
    return isOneOf(last, lastSecretWords) || isKindOfKey(last);
}

base::Value XQCallLog::redacted(const base::Value& value)
{
    return maskedCopy(value, false);
}

base::Value XQCallLog::masked(const base::Value& value)
{
    return maskedCopy(value, true);
}

std::string XQCallLog::shownValue(const base::Value& value)
{
    size_t fullBytes = 0;
    std::string shown = XQValueConversion::description(value, base::limits::maxLoggedValueBytes, fullBytes);
    if (fullBytes > shown.size())
        shown += "... (" + std::to_string(fullBytes - shown.size()) + " more bytes left out)";
    return shown;
}

std::string XQCallLog::shownText(std::string_view text)
{
    std::string shown = XQValueConversion::prefix(text, base::limits::maxLoggedValueBytes);
    if (text.size() > shown.size())
        shown += "... (" + std::to_string(text.size() - shown.size()) + " more bytes left out)";
    return shown;
}

std::string XQCallLog::callLine(std::string_view address, std::string_view moduleName,
    std::string_view methodName, const base::Value& param, int64_t cbId)
{
    return std::string(address) + "\nmethod:" + std::string(moduleName) + "." + std::string(methodName)
        + "\nparam:" + shownValue(redacted(param)) + "\ncallback:" + std::to_string(cbId);
}

std::string XQCallLog::answerLine(int64_t cbId, const std::optional<base::Value>& ret,
    const std::optional<base::Value>& err, bool secretAnswer)
{
    std::optional<base::Value> shownRet;
    if (ret)
        shownRet = secretAnswer ? masked(*ret) : redacted(*ret);
    std::optional<base::Value> shownErr;
    if (err)
        shownErr = redacted(*err);
    return "cb:" + std::to_string(cbId) + "\nret:" + describe(shownRet) + "\nerr:" + describe(shownErr);
}

void XQCallLog::logCall(std::string_view address, std::string_view moduleName, std::string_view methodName,
    const base::Value& param, int64_t cbId)
{
    if (base::Log::enabled())
        base::Log::line(callLine(address, moduleName, methodName, param, cbId));
}

void XQCallLog::logAnswer(const void* page, int64_t cbId, const std::optional<base::Value>& ret,
    const std::optional<base::Value>& err, bool final)
{
    bool secret = secretAnswers().answers(page, cbId, final);
    if (base::Log::enabled())
        base::Log::line(answerLine(cbId, ret, err, secret));
}

bool XQCallLog::returnsSecret(std::string_view moduleName, std::string_view methodName)
{
    return moduleName == "kiv" && methodName == "loadSecureValue";
}

void XQCallLog::expectSecretAnswer(const void* page, int64_t cbId)
{
    if (cbId >= 1)
        secretAnswers().expect(page, cbId);
}

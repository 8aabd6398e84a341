// The AES operations of the signature module.

#include "modules/data/signature/XQSignature.h"

#include "XQEngine/Libs/XQAES.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "modules/data/signature/Quindrel.h"
#include "modules/data/signature/XQDataCipher.h"
#include "modules/data/signature/XQSignatureCodecs.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"

#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The vector of "aes" and "aesDecode". A fixed vector makes equal texts under one password give
// equal cipher texts; it stays because the servers that read these texts use the same vector.
constexpr std::array<uint8_t, 16> passwordVector
    = { 0xe7, 0xc2, 0x91, 0x6f, 0xd4, 0x8a, 0x3b, 0x50, 0xc9, 0xe1, 0xf2, 0x6a, 0x7d, 0x34, 0xb8, 0xe5 };

std::string textOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// AES-256-CBC under the password-based key of `password`; nothing when the key cannot be derived
// or the cipher fails.
std::optional<std::vector<uint8_t>> passwordCipher(
    bool encrypt, std::string_view password, std::span<const uint8_t> iv, std::span<const uint8_t> input)
{
    auto key = signature::AESKeyForPassword(password);
    if (!key)
        return std::nullopt;
    return signature::runCipher(EVP_aes_256_cbc(), encrypt, *key, iv, input);
}

// The last component of a path text, as the file operation names its default target.
std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

// Password AES ---------------------------------------------------------------------------------------

XQSignature::Outcome XQSignature::aes(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto cipherText
        = passwordCipher(true, stringValueForKey(param, "key", std::string()), passwordVector, signature::bytesOf(data));
    if (!cipherText)
        return Outcome::failure(-1);
    return Outcome::success(signature::base64Encoding(*cipherText));
}

XQSignature::Outcome XQSignature::aesDecode(const base::Value& param, Mode mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto cipherText = signature::dataWithBase64EncodedString(data);
    if (!cipherText)
        return Outcome::failure(-1);
    auto plain
        = passwordCipher(false, stringValueForKey(param, "key", std::string()), passwordVector, *cipherText);
    if (!plain)
        return Outcome::failure(-1);
    std::string text = textOf(*plain);
    if (mode == Mode::Sync)
        return Outcome::success(isValidUTF8(text) ? std::move(text) : signature::hexStringFromData(*plain));
    if (text.empty() || !isValidUTF8(text))
        return Outcome::failure(-1);
    return Outcome::success(std::move(text));
}

// AES-128 CBC -----------------------------------------------------------------------------------------

std::optional<std::string> XQSignature::AES128operation(int operation, std::span<const uint8_t> data,
    std::string_view key, std::string_view iv, std::string_view) const
{
    std::vector<uint8_t> input(data.begin(), data.end());
    if (operation == 0) {
        auto cipherText = XQAES::encryptAESData(input, key, iv);
        if (!cipherText)
            return std::nullopt;
        return XQConvertUtil::parseByteArray2HexString(cipherText->data(), cipherText->size());
    }
    auto plain = XQAES::decryptAESData(input, key, iv);
    if (!plain)
        return std::nullopt;
    std::string text = textOf(*plain);
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

XQSignature::Outcome XQSignature::aesCBC(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto hex = AES128operation(0, signature::bytesOf(data), stringValueForKey(param, "key", std::string()),
        stringValueForKey(param, "iv", std::string()), stringValueForKey(param, "keyLength", std::string()));
    if (!hex)
        return Outcome::failure(-1);
    for (char& c : *hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return Outcome::success(std::move(*hex));
}

XQSignature::Outcome XQSignature::aesDecodeCBC(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    for (char& c : data)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto text = AES128operation(1, hex2data(data), stringValueForKey(param, "key", std::string()),
        stringValueForKey(param, "iv", std::string()), stringValueForKey(param, "keyLength", std::string()));
    return Outcome::fromText(std::move(text));
}

// Hashed-key AES -------------------------------------------------------------------------------------

XQSignature::Outcome XQSignature::aesECB(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto text = Quindrel::encrypt(
        data, stringValueForKey(param, "key", std::string()), integerValueForKey(param, "encoding", 0));
    return Outcome::fromText(std::move(text));
}

XQSignature::Outcome XQSignature::aesDecodeECB(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto text = Quindrel::decrypt(
        data, stringValueForKey(param, "key", std::string()), integerValueForKey(param, "encoding", 0));
    return Outcome::fromText(std::move(text));
}

// Single-block mode: ECB under the first 16 key bytes, Base64 without padding. ECB shows equal
// blocks as equal cipher blocks; it stays because the receiving servers decipher exactly this.
// A cipher failure answers code -1 rather than success with what the cipher left: a text that
// no server could decipher must not reach the page as a result.

XQSignature::Outcome XQSignature::aesECBAsymmetric(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto cipherText
        = signature::doCipher(signature::bytesOf(data), signature::bytesOf(stringValueForKey(param, "key", std::string())), 0);
    if (!cipherText)
        return Outcome::failure(-1);
    return Outcome::success(signature::newStringInBase64FromData(*cipherText));
}

// The file operation ---------------------------------------------------------------------------------

struct XQSignature::FileJob {
    std::optional<std::string> source; // none: the page's path resolves to no readable place
    std::string target;
    bool decrypt = false;
    bool synchronous = false; // the twin: on the main thread, so bounded in size
    std::string key;
    std::string iv;
};

std::optional<XQSignature::FileJob> XQSignature::prepareFileJob(
    const base::Value& param, int& failureCode) const
{
    std::string path = stringValueForKey(param, "path", std::string());
    if (path.empty()) {
        failureCode = 1;
        return std::nullopt;
    }
    std::string savePath = stringValueForKey(param, "savePath", std::string());
    std::optional<std::string> target;
    if (!savePath.empty()) {
        target = pathForWriting(savePath);
    } else {
        std::string name = lastPathComponent(path);
        if (!name.empty() && name != "." && name != "..")
            target = pathForWriting("cache://signature/" + name);
    }
    failureCode = 2;
    if (!target)
        return std::nullopt;
    // The result replaces a regular file in one step once it is whole (so a target that is the
    // source itself keeps the source until then); a folder, or anything else that is not a
    // regular file, is never removed or replaced.
    struct stat info { };
    bool present = ::lstat(target->c_str(), &info) == 0;
    if (present && !S_ISREG(info.st_mode))
        return std::nullopt;

    FileJob job;
    job.source = pathForReading(path);
    job.target = *target;
    job.decrypt = stringValueForKey(param, "action", "encode") == "decode";
    job.key = stringValueForKey(param, "key", std::string());
    job.iv = stringValueForKey(param, "iv", std::string());

    std::string parent = job.target.substr(0, job.target.rfind('/'));
    if (!base::FileUtils::createDirectory(parent.empty() ? "/" : parent))
        return std::nullopt;
    return job;
}

namespace {

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The file the cipher writes into, beside its target: it replaces the target once whole, and is
// removed on every other way out (a failure, an exception), so nothing half-written stays.
class CipherResultFile {
public:
    explicit CipherResultFile(const std::string& target)
    {
        static std::atomic<unsigned> counter { 0 };
        std::string folder = target.substr(0, target.rfind('/'));
        std::string name = target.substr(target.rfind('/') + 1);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_path = folder + "/." + name + ".part-" + std::to_string(::getpid()) + "-"
                + std::to_string(counter++);
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
    }
    ~CipherResultFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed && !m_path.empty())
            ::unlink(m_path.c_str());
    }
    bool isOpen() const { return m_fd >= 0; }
    bool append(const uint8_t* bytes, size_t size) { return base::FileUtils::writeAll(m_fd, bytes, size); }
    bool commit(const std::string& target)
    {
        bool written = ::fsync(m_fd) == 0;
        written = ::close(m_fd) == 0 && written;
        m_fd = -1;
        if (!written || ::rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_committed = true;
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace

XQSignature::Outcome XQSignature::runFileJob(const FileJob& job)
{
    // The source goes through the cipher piece by piece and the result out to a file beside the
    // target, which replaces the target in one step once it is whole: a failure leaves the target
    // as it was, nothing half-written stays, and memory holds one piece whatever the file's size.
    if (!job.source || !base::FileUtils::isFile(*job.source))
        return Outcome::failure(3);
    Descriptor source { ::open(job.source->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY) };
    struct stat info { };
    if (source.fd < 0 || ::fstat(source.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Outcome::failure(3);
    const auto size = static_cast<uint64_t>(info.st_size);
    // The twin holds the main thread while it works: a file past its bound goes through the
    // asynchronous form. The result takes the source's size and a block: refused at once when
    // the target's storage cannot hold it, as a target that cannot be written.
    if (job.synchronous && size > base::limits::maxSynchronousFileBytes)
        return Outcome::failure(3);
    std::string folder = job.target.substr(0, job.target.rfind('/'));
    auto available = base::FileUtils::availableBytes(folder.empty() ? "/" : folder);
    if (available && *available < size + 16)
        return Outcome::failure(2);
    CipherResultFile result(job.target);
    if (!result.isOpen())
        return Outcome::failure(2);
    auto key = signature::AESKeyForPassword(job.key);
    if (!key)
        return Outcome::failure(-1);
    auto vector = signature::zeroFilledField<16>(job.iv);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context
        || EVP_CipherInit_ex2(
               context.get(), EVP_aes_256_cbc(), key->data(), vector.data(), job.decrypt ? 0 : 1, nullptr)
            != 1)
        return Outcome::failure(-1);

    constexpr size_t pieceSize = 1 << 20;
    std::vector<uint8_t> piece(pieceSize);
    std::vector<uint8_t> output(pieceSize + 16);
    while (true) {
        ssize_t count = ::read(source.fd, piece.data(), piece.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Outcome::failure(3);
        bool last = count == 0;
        int produced = 0;
        int done = last ? EVP_CipherFinal_ex(context.get(), output.data(), &produced)
                        : EVP_CipherUpdate(
                            context.get(), output.data(), &produced, piece.data(), static_cast<int>(count));
        if (done != 1)
            return Outcome::failure(-1);
        if (!result.append(output.data(), static_cast<size_t>(produced)))
            return Outcome::failure(2);
        if (last)
            break;
    }
    if (!result.commit(job.target))
        return Outcome::failure(2);
    return Outcome::success(job.target);
}

void XQSignature::aesFile(const base::Value& param)
{
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    int failureCode = 0;
    auto job = prepareFileJob(param, failureCode);
    if (!job) {
        answer(param, Outcome::failure(failureCode));
        return;
    }
    std::weak_ptr<XQModule> weakModule = weak_from_this();
    // Work that throws (memory refused, a failing library) answers as a cipher failure.
    base::BackgroundQueue::global().async([job = std::move(*job)] { return runFileJob(job); },
        [weakModule, cbId](Outcome outcome) {
            auto module = std::dynamic_pointer_cast<XQSignature>(weakModule.lock());
            if (!module)
                return;
            if (outcome.code == 0)
                module->sendResultEventWithCallbackId(cbId,
                    base::Value { { "status", true }, { "absolutePath", outcome.value } }, std::nullopt,
                    false);
            else
                module->answer(base::Value { { "cbId", cbId } }, outcome);
        },
        [](const std::string&) { return Outcome::failure(-1); });
}

XQSignature::Outcome XQSignature::aesFileSync(const base::Value& param)
{
    int failureCode = 0;
    auto job = prepareFileJob(param, failureCode);
    if (!job)
        return Outcome::failure(failureCode);
    job->synchronous = true;
    return runFileJob(*job);
}

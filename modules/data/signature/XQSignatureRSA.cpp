// The DES and RSA operations of the signature module.

#include "modules/data/signature/XQSignature.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "modules/data/signature/XQDataCipher.h"
#include "modules/data/signature/XQEncryptionTools.h"
#include "modules/data/signature/XQSignatureCodecs.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using X509Ref = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PKCS12Ref = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using PKeyRef = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyContextRef = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

// One PKCS #1 v1.5 block under the key; nothing when the cipher refuses (a key that is not RSA,
// a cipher text that is not one block under this key).
std::optional<std::vector<uint8_t>> rsaBlock(EVP_PKEY* key, bool encrypt, std::span<const uint8_t> input)
{
    PKeyContextRef context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context)
        return std::nullopt;
    int ready = encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get());
    if (ready != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    std::vector<uint8_t> output(static_cast<size_t>(EVP_PKEY_get_size(key)));
    size_t length = output.size();
    int done = encrypt ? EVP_PKEY_encrypt(context.get(), output.data(), &length, input.data(), input.size())
                       : EVP_PKEY_decrypt(context.get(), output.data(), &length, input.data(), input.size());
    if (done != 1)
        return std::nullopt;
    output.resize(length);
    return output;
}

// The private key of a PKCS #12 file under the password; nothing for a wrong password, a file
// that is not PKCS #12 or one without a key. Files enciphered with the old algorithms (RC2,
// single DES) need OpenSSL's legacy provider, loaded only when the MAC has proved the password
// and the default algorithms could not open the contents.
PKeyRef privateKeyFromPKCS12(const std::vector<uint8_t>& file, const std::string& password)
{
    const unsigned char* cursor = file.data();
    PKCS12Ref archive(d2i_PKCS12(nullptr, &cursor, static_cast<long>(file.size())));
    if (!archive)
        return nullptr;
    const char* pass = password.c_str();
    if (PKCS12_mac_present(archive.get())) {
        bool verified = PKCS12_verify_mac(archive.get(), pass, static_cast<int>(password.size())) == 1;
        if (!verified && password.empty() && PKCS12_verify_mac(archive.get(), nullptr, 0) == 1) {
            verified = true;
            pass = nullptr;
        }
        if (!verified)
            return nullptr;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;
        if (PKCS12_parse(archive.get(), pass, &key, &certificate, nullptr) == 1) {
            X509_free(certificate);
            return PKeyRef(key);
        }
        if (attempt == 0 && !signature::loadLegacyProvider())
            break;
    }
    return nullptr;
}

} // namespace

// DES -------------------------------------------------------------------------------------------------

XQSignature::Outcome XQSignature::desECB(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto& tools = XQEncryptionTools::sharedEncryptionTools();
    tools.setAlgorithm(XQEncryptionTools::DES);
    auto text = tools.encryptString(data, stringValueForKey(param, "key", std::string()), std::nullopt);
    return Outcome::fromText(std::move(text));
}

XQSignature::Outcome XQSignature::desDecodeECB(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto& tools = XQEncryptionTools::sharedEncryptionTools();
    tools.setAlgorithm(XQEncryptionTools::DES);
    auto text = tools.decryptUseDES(data, stringValueForKey(param, "key", std::string()));
    return Outcome::fromText(std::move(text));
}

// RSA -------------------------------------------------------------------------------------------------

XQSignature::Outcome XQSignature::rsa(const base::Value& param, Mode)
{
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto path = pathForReading(stringValueForKey(param, "publicKey", std::string()));
    if (!path || !base::FileUtils::isFile(*path))
        return Outcome::failure(-1);
    // A certificate is read whole, so only up to a key file's size: a larger file is refused as
    // one that holds no certificate, before anything of it is held.
    auto file = base::FileUtils::readBytes(*path, base::limits::maxKeyFileBytes);
    if (!file)
        return Outcome::failure(-1);
    // The certificate is only a carrier of the key: its trust is not evaluated.
    const unsigned char* cursor = file->data();
    X509Ref certificate(d2i_X509(nullptr, &cursor, static_cast<long>(file->size())));
    EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
    if (!key)
        return Outcome::failure(-1);
    const int blockSize = EVP_PKEY_get_size(key);
    if (blockSize <= 11)
        return Outcome::failure(-1);
    const size_t chunk = static_cast<size_t>(blockSize - 11);
    auto plain = signature::bytesOf(data);
    std::vector<uint8_t> result;
    result.reserve((plain.size() + chunk - 1) / chunk * static_cast<size_t>(blockSize));
    for (size_t offset = 0; offset < plain.size(); offset += chunk) {
        auto block = rsaBlock(key, true, plain.subspan(offset, std::min(chunk, plain.size() - offset)));
        // A block that fails fails the whole operation, where leaving it out would answer
        // success with a cipher text that no longer holds the message (its reader could never
        // tell what went missing).
        if (!block)
            return Outcome::failure(-1);
        result.insert(result.end(), block->begin(), block->end());
    }
    return Outcome::success(signature::base64Encoding(result));
}

XQSignature::Outcome XQSignature::rsaDecode(const base::Value& param, Mode)
{
    std::string password = stringValueForKey(param, "password", std::string());
    std::string data = stringValueForKey(param, "data", std::string());
    if (data.empty())
        return Outcome::failure(1);
    auto path = pathForReading(stringValueForKey(param, "privateKey", std::string()));
    if (!path || !base::FileUtils::isFile(*path))
        return Outcome::failure(-1);
    auto file = base::FileUtils::readBytes(*path, base::limits::maxKeyFileBytes);
    if (!file)
        return Outcome::failure(-1);
    PKeyRef key = privateKeyFromPKCS12(*file, password);
    if (!key)
        return Outcome::failure(-1);
    auto cipherText = signature::dataWithBase64EncodedString(data);
    // One block only: a longer cipher text is not split, and fails.
    if (!cipherText || cipherText->size() != static_cast<size_t>(EVP_PKEY_get_size(key.get())))
        return Outcome::failure(-1);
    auto plain = rsaBlock(key.get(), false, *cipherText);
    if (!plain)
        return Outcome::failure(-1);
    std::string text(plain->begin(), plain->end());
    if (!isValidUTF8(text))
        return Outcome::success(signature::hexStringFromData(*plain));
    return Outcome::success(std::move(text));
}

#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The signature module's shared block-cipher object: a cipher number (0 AES, 1 DES) with its key
// and block sizes, and the Base64-then-encipher text form the DES operations use. One instance for
// the process, never released. Every user sets the algorithm before a call; the fields are
// guarded, so calls from different threads never see a half-changed state.
class XQEncryptionTools {
public:
    enum : uint32_t { AES = 0, DES = 1 };

    static XQEncryptionTools& sharedEncryptionTools();

    // 0 sets key and block size to 16, 1 to 8; any other number leaves them as they are.
    void setAlgorithm(uint32_t algorithm);
    uint32_t algorithm() const { return settings().algorithm; }
    int32_t keySize() const { return settings().keySize; }
    void setKeySize(int32_t keySize);
    int32_t blockSize() const { return settings().blockSize; }
    void setBlockSize(int32_t blockSize);

    // The UTF-8 text as Base64 with padding, whose ASCII bytes are enciphered under the key (a
    // zero-filled field of keySize bytes); CBC with the vector bytes (a zero-filled field of
    // blockSize bytes) when given, else ECB; PKCS #7 either way. Lower-case hexadecimal, or
    // nothing when the cipher fails. ECB with a fixed key is weak, but the servers that read these
    // texts speak exactly this form, so it stays.
    std::optional<std::string> encryptString(
        std::string_view text, std::string_view key, std::optional<std::span<const uint8_t>> iv);
    // The reverse in ECB: hexadecimal (an odd count of digits gives nothing), deciphered, read as
    // strict Base64 and then as UTF-8; nothing when any step fails.
    std::optional<std::string> decryptUseDES(std::string_view hexText, std::string_view key);

private:
    XQEncryptionTools() = default;

    struct Settings {
        uint32_t algorithm;
        int32_t keySize;
        int32_t blockSize;
    };
    Settings settings() const;

    mutable std::mutex m_mutex;
    Settings m_settings { AES, 16, 16 };
};

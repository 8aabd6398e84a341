#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The signature module: digests, an HMAC, Base64 and hexadecimal codecs, AES in several forms, DES
// and RSA over texts, and AES over files. It keeps no state of its own: every operation reads its
// parameters, computes and answers.
//
// Operations take the older call form: "<name>:" receives the parameters (with "cbId" when the
// page passed a callback) and answers once, with the final flag off, through
// sendResultEventWithCallbackId: {"status": true, "value": text} (the file operation: "absolutePath"),
// or {"status": false} with {"code": c}. Codes: 1 the required "data" (file operation: "path") is
// empty, -1 the operation produced no result, 2 the file operation's target cannot be created, 3
// its source cannot be read. "<name>Sync:" returns the value text, or the empty text on failure.
//
// Text becomes bytes as UTF-8 everywhere. Several forms here are weak by today's standards (a
// fixed salt and a fixed vector for the password-based key and "aes", ECB in "aesECBAsymmetric"
// and the DES operations, a zero vector in the hashed-key family, single DES itself); they stay
// exactly as they are because the servers that exchange cipher text with pages rely on them.
// Keys, vectors and passwords are never logged.
//
// Page-given file paths go through the engine's confinement: the RSA key files and "aesFile"'s
// source are read (a refused one answers as a missing file), "aesFile"'s target is written (a
// refused one, or a folder there, answers code 2). The result replaces a regular file at the
// target in one step; a folder is never removed or replaced, and a failure leaves nothing behind.
//
// Files are never held whole by their size: a key file is read up to base::limits::maxKeyFileBytes
// (a larger one answers as no key, -1); "aesFile" streams, and answers code 2 when the target's
// storage cannot hold the result; "aesFileSync" works on the main thread, so only on sources up to
// base::limits::maxSynchronousFileBytes (a larger one answers as unreadable). An operation whose
// work throws answers -1 (the twins their empty text), with a log line.
class XQSignature : public XQModule {
public:
    // How one operation ended: success with a value text, or a failure code. `nullValue` makes a
    // synchronous twin return no value at all.
    struct Outcome {
        int code = 0;
        std::string value;
        bool nullValue = false;

        static Outcome success(std::string value) { return { 0, std::move(value), false }; }
        static Outcome failure(int code) { return { code, {}, false }; }
        // Success with the text, or code -1 when there is none.
        static Outcome fromText(std::optional<std::string> text)
        {
            return text ? success(std::move(*text)) : failure(-1);
        }
    };
    enum class Mode { Async, Sync };

    // Digests, HMAC, Base64 ------------------------------------------------------------------------
    Outcome md5(const base::Value& param, Mode mode);
    Outcome sha1(const base::Value& param, Mode mode);
    Outcome sha256(const base::Value& param, Mode mode);
    Outcome hmacSha1(const base::Value& param, Mode mode);
    Outcome base64(const base::Value& param, Mode mode);
    Outcome base64Decode(const base::Value& param, Mode mode);

    // AES --------------------------------------------------------------------------------------------
    Outcome aes(const base::Value& param, Mode mode);
    Outcome aesDecode(const base::Value& param, Mode mode);
    Outcome aesCBC(const base::Value& param, Mode mode);
    Outcome aesDecodeCBC(const base::Value& param, Mode mode);
    Outcome aesECB(const base::Value& param, Mode mode);
    Outcome aesDecodeECB(const base::Value& param, Mode mode);
    Outcome aesECBAsymmetric(const base::Value& param, Mode mode);
    // "aesFile:" runs its cipher on a background queue and answers on the main thread; this is
    // the twin, which does all on the calling thread.
    void aesFile(const base::Value& param);
    Outcome aesFileSync(const base::Value& param);

    // DES and RSA ------------------------------------------------------------------------------------
    Outcome desECB(const base::Value& param, Mode mode);
    Outcome desDecodeECB(const base::Value& param, Mode mode);
    Outcome rsa(const base::Value& param, Mode mode);
    Outcome rsaDecode(const base::Value& param, Mode mode);

    // Helpers named by the operations -----------------------------------------------------------------
    // 64 lower-case hexadecimal digits of the SHA-256 of the text's bytes.
    std::string getSha256String(std::string_view text) const;
    // 40 lower-case digits of HMAC-SHA1 of the text under the key, each up to its first NUL.
    std::string hmacSha1(std::string_view key, std::string_view text) const;
    // Pairs of hexadecimal digits from the start; an odd last character is ignored.
    std::vector<uint8_t> hex2data(std::string_view text) const;
    // AES-128-CBC with PKCS #7 under the key and vector texts, each in a zero-filled 16-byte field
    // (a longer text gives its first 16 bytes). Operation 0 encrypts and answers lower-case
    // hexadecimal; 1 decrypts and answers the UTF-8 text. Nothing on failure. `length` is the
    // page's "keyLength", which never changes the cipher.
    std::optional<std::string> AES128operation(int operation, std::span<const uint8_t> data,
        std::string_view key, std::string_view iv, std::string_view length) const;

    // The frame: answers an asynchronous call, or turns an outcome into a twin's value.
    void answer(const base::Value& param, const Outcome& outcome);
    static std::optional<base::Value> syncValue(const Outcome& outcome);

private:
    struct FileJob;
    std::optional<FileJob> prepareFileJob(const base::Value& param, int& failureCode) const;
    static Outcome runFileJob(const FileJob& job);
};

/*
 * Keeps values on disk, one file per service and account pair, enciphered under a key that the
 * store makes for itself. add, copyMatching and remove turn the pair into a path through locate,
 * which also makes the directories, and then take the process-wide mutex for the file work. add
 * seals the value, writes a temporary file and renames it into place; copyMatching reads the file
 * and unseals it. The mutex also guards the configured root and is not recursive, so locate, which
 * reads that root, has to run before the lock is taken.
 */
#include "platform/security/KeychainStore.h"

#include "platform/base/FileUtils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace security {

namespace {

    constexpr size_t keySize = 32;
    constexpr size_t ivSize = 12;
    constexpr size_t tagSize = 16;
    constexpr std::string_view magic = "XQK1";
    constexpr size_t maxItemFileSize = 16 * 1024 * 1024;

    using Key = std::array<unsigned char, keySize>;

    std::mutex& storeMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Read or change it only with storeMutex held; empty means that no path has been set.
    std::string& configuredRoot()
    {
        static std::string root;
        return root;
    }

    std::string environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    }

    // Adds a slash only when one is lacking: "/a" and "/a/" with "b" both give "/a/b".
    std::string join(std::string_view directory, std::string_view name)
    {
        std::string result(directory);
        if (result.empty() || result.back() != '/')
            result += '/';
        result += name;
        return result;
    }

    // An existing directory is accepted with the mode it has; 0700 applies only to those made
    // here. For "/a/b/c" it makes "/a", "/a/b" and then the path itself.
    bool makePrivateDirectory(const std::string& path)
    {
        // Parents one by one, so that a missing XDG_DATA_HOME is made as well.
        for (size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            std::string parent = path.substr(0, slash);
            if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat info;
        // EEXIST is also what mkdir reports for a plain file in that place, so the kind is checked
        // as well.
        return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    // A new file of mode 0600 beside `path`, fully written and flushed; its path, or empty.
    std::string writePrivateTemporary(const std::string& path, std::span<const uint8_t> bytes)
    {
        // Process id and counter keep names apart between processes and threads; a leftover from
        // an earlier process with the same id is met by O_EXCL, and the next number is tried.
        static std::atomic<unsigned> counter { 0 };
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temporary
                = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return {};
            }
            // Flushed before the caller renames or links it, so that the final name does not come
            // to stand for data still unwritten.
            bool written = base::FileUtils::writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
            // close stands first so that it runs even after a failed write; its own failure counts
            // too.
            written = ::close(fd) == 0 && written;
            if (!written) {
                ::unlink(temporary.c_str());
                return {};
            }
            return temporary;
        }
        return {};
    }

    // The temporary lies in the same directory, so rename stays within one file system and swaps
    // the name in a single step: a reader finds the old file or the whole new one.
    bool writePrivateFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
    {
        std::string temporary = writePrivateTemporary(path, bytes);
        if (temporary.empty())
            return false;
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    }

    // Refuses a symbolic link (O_NOFOLLOW), anything but a regular file, and a file above the
    // limit. The checks use the open descriptor, so they apply to the very file that is read.
    std::optional<std::vector<uint8_t>> readPrivateFile(const std::string& path, size_t limit)
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return std::nullopt;
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
            || static_cast<uint64_t>(info.st_size) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file ended sooner than fstat said; the length check below then
            // rejects it.
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        ::close(fd);
        if (done != bytes.size())
            return std::nullopt;
        return bytes;
    }

    // The machine key, made on first use. Two processes making it at once agree on one: each
    // writes a candidate and links it into place, and whoever loses reads the winner's.
    std::optional<Key> machineKey(const std::string& root)
    {
        std::string path = join(root, "machine.key");
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            Key fresh;
            if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
                return std::nullopt;
            std::string candidate = writePrivateTemporary(path, fresh);
            OPENSSL_cleanse(fresh.data(), fresh.size());
            if (candidate.empty())
                return std::nullopt;
            // link fails with EEXIST if the name is taken, where rename would replace a key that
            // another process may already have used to seal items.
            int linked = ::link(candidate.c_str(), path.c_str());
            // Saved at once, since unlink may change errno.
            int linkError = errno;
            ::unlink(candidate.c_str());
            if (linked != 0 && linkError != EEXIST)
                return std::nullopt;
        }
        auto bytes = readPrivateFile(path, keySize);
        if (!bytes || bytes->size() != keySize)
            return std::nullopt;
        Key key;
        std::copy(bytes->begin(), bytes->end(), key.begin());
        OPENSSL_cleanse(bytes->data(), bytes->size());
        return key;
    }

    // Service and account with their lengths, so that no two pairs give the same text.
    std::string pairIdentity(std::string_view service, std::string_view account)
    {
        // The pair ("ab", "c") ends in "2:ab1:c" and ("a", "bc") in "1:a2:bc", where plain joining
        // would give "abc" for both.
        std::string identity = "xq-keychain-item\n";
        identity += std::to_string(service.size()) + ":";
        identity += service;
        identity += std::to_string(account.size()) + ":";
        identity += account;
        return identity;
    }

    // A SHA-256 digest is 32 bytes, so the name is 64 hex digits and ".item" whatever the length
    // or characters of the pair; a slash in an account does not reach the path. Empty when the
    // digest fails.
    std::string itemFileName(std::string_view service, std::string_view account)
    {
        std::string identity = pairIdentity(service, account);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(identity.data(), identity.size(), digest, &length, EVP_sha256(), nullptr) != 1)
            return {};
        static constexpr char hex[] = "0123456789abcdef";
        std::string name;
        for (unsigned int i = 0; i < length; ++i) {
            name += hex[digest[i] >> 4];
            name += hex[digest[i] & 0xF];
        }
        return name + ".item";
    }

    // Both paths come from one reading of the root, so a setRootPath in between cannot pair an
    // item with another root's key.
    struct Location {
        std::string root;
        std::string itemPath;
    };

    // The root and the item's file, with the directories made; none when they cannot be.
    std::optional<Location> locate(std::string_view service, std::string_view account)
    {
        Location location { KeychainStore::rootPath(), {} };
        if (location.root.empty() || !makePrivateDirectory(location.root))
            return std::nullopt;
        std::string items = join(location.root, "items");
        std::string name = itemFileName(service, account);
        if (name.empty() || !makePrivateDirectory(items))
            return std::nullopt;
        location.itemPath = join(items, name);
        return location;
    }

    using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

    // The result is 4 bytes of magic, 12 of IV, the ciphertext, which is as long as the value, and
    // 16 of tag. A 5-byte value gives 37 bytes, an empty one 32.
    std::optional<std::vector<uint8_t>> seal(
        const Key& key, std::string_view associated, std::span<const uint8_t> plain)
    {
        if (plain.size() > static_cast<size_t>(INT_MAX))
            return std::nullopt;
        std::vector<uint8_t> sealed(magic.begin(), magic.end());
        std::array<unsigned char, ivSize> iv;
        // A fresh IV per call: GCM loses its protection when one IV serves twice under the same
        // key.
        if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
            return std::nullopt;
        sealed.insert(sealed.end(), iv.begin(), iv.end());

        CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int length = 0;
        // An update with no output buffer feeds associated data: it is covered by the tag but not
        // stored, so unseal has to be given the same text.
        if (!context
            || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) != 1
            || EVP_EncryptUpdate(context.get(), nullptr, &length,
                   reinterpret_cast<const unsigned char*>(associated.data()),
                   static_cast<int>(associated.size()))
                != 1)
            return std::nullopt;
        size_t offset = sealed.size();
        sealed.resize(offset + plain.size() + tagSize);
        if (!plain.empty()
            && EVP_EncryptUpdate(context.get(), sealed.data() + offset, &length, plain.data(),
                   static_cast<int>(plain.size()))
                != 1)
            return std::nullopt;
        int finalLength = 0;
        // GCM adds no bytes at the end, so the pointer given here already marks the tag's place;
        // the tag can be fetched only after the final call.
        if (EVP_EncryptFinal_ex(context.get(), sealed.data() + offset + plain.size(), &finalLength) != 1
            || EVP_CIPHER_CTX_ctrl(
                   context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, sealed.data() + offset + plain.size())
                != 1)
            return std::nullopt;
        return sealed;
    }

    // Takes apart what seal put together and gives a value only if the tag matches the key, the
    // associated text, the IV and the ciphertext.
    std::optional<std::vector<uint8_t>> unseal(
        const Key& key, std::string_view associated, std::vector<uint8_t> sealed)
    {
        size_t header = magic.size() + ivSize;
        // The least length is 32, which keeps the subtraction for cipherLength from wrapping below
        // zero; exactly 32 is an empty value.
        if (sealed.size() < header + tagSize || !std::equal(magic.begin(), magic.end(), sealed.begin()))
            return std::nullopt;
        const unsigned char* iv = sealed.data() + magic.size();
        size_t cipherLength = sealed.size() - header - tagSize;
        unsigned char* tag = sealed.data() + header + cipherLength;

        CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int length = 0;
        if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv) != 1
            || EVP_DecryptUpdate(context.get(), nullptr, &length,
                   reinterpret_cast<const unsigned char*>(associated.data()),
                   static_cast<int>(associated.size()))
                != 1)
            return std::nullopt;
        std::vector<uint8_t> plain(cipherLength);
        if (cipherLength > 0
            && EVP_DecryptUpdate(context.get(), plain.data(), &length, sealed.data() + header,
                   static_cast<int>(cipherLength))
                != 1)
            return std::nullopt;
        int finalLength = 0;
        // EVP_DecryptFinal_ex does the comparison with the tag. Until then plain holds unverified
        // bytes, so they are wiped rather than returned when it fails.
        if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag) != 1
            || EVP_DecryptFinal_ex(context.get(), plain.data() + cipherLength, &finalLength) != 1) {
            OPENSSL_cleanse(plain.data(), plain.size());
            return std::nullopt;
        }
        return plain;
    }

    bool itemExists(const std::string& path)
    {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0;
    }

} // namespace

// An operation that is already past locate keeps its old paths.
void KeychainStore::setRootPath(std::string path)
{
    std::lock_guard lock(storeMutex());
    configuredRoot() = std::move(path);
}

std::string KeychainStore::rootPath()
{
    {
        std::lock_guard lock(storeMutex());
        if (!configuredRoot().empty())
            return configuredRoot();
    }
    return defaultRootPath();
}

std::string KeychainStore::defaultRootPath()
{
    std::string overridden = environment("XQ_KEYCHAIN_DIR");
    if (!overridden.empty())
        return overridden;
    std::string dataHome = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one; a HOME of /home/u then gives
    // /home/u/.local/share/xq-keychain.
    if (dataHome.empty() || dataHome.front() != '/') {
        std::string home = environment("HOME");
        // Without a home there is no default, and the empty path makes locate fail.
        if (home.empty())
            return {};
        dataHome = join(home, ".local/share");
    }
    return join(dataHome, "xq-keychain");
}

bool KeychainStore::add(std::string_view service, std::string_view account, std::span<const uint8_t> value)
{
    auto location = locate(service, account);
    if (!location)
        return false;
    std::lock_guard lock(storeMutex());
    // To change a value, the item has to be removed first.
    if (itemExists(location->itemPath))
        return false;
    auto key = machineKey(location->root);
    if (!key)
        return false;
    auto sealed = seal(*key, pairIdentity(service, account), value);
    // Wiped before the result is looked at, so that this happens after a failed seal too.
    OPENSSL_cleanse(key->data(), key->size());
    return sealed && writePrivateFileAtomically(location->itemPath, *sealed);
}

std::optional<std::vector<uint8_t>> KeychainStore::copyMatching(
    std::string_view service, std::string_view account)
{
    auto location = locate(service, account);
    if (!location)
        return std::nullopt;
    std::lock_guard lock(storeMutex());
    auto sealed = readPrivateFile(location->itemPath, maxItemFileSize);
    if (!sealed)
        return std::nullopt;
    // Comes after the read, so that asking for a missing item does not make a machine key.
    auto key = machineKey(location->root);
    if (!key)
        return std::nullopt;
    auto plain = unseal(*key, pairIdentity(service, account), std::move(*sealed));
    OPENSSL_cleanse(key->data(), key->size());
    return plain;
}

bool KeychainStore::remove(std::string_view service, std::string_view account)
{
    auto location = locate(service, account);
    if (!location)
        return false;
    std::lock_guard lock(storeMutex());
    // Only the item's file goes; machine.key stays, since the other items are sealed with it.
    return ::unlink(location->itemPath.c_str()) == 0;
}

} // namespace security

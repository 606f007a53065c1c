/*
 * Makes random nonces, password proofs and per-connection keys, and seals packets, through
 * functions looked up in a cryptography library at run time. The entry points reach them through
 * GetCrypto, whose table is filled once and shared by the process. A connection builds a
 * KeyAgreement, sends its public key to the other side and calls DeriveKeys with the key it gets
 * in return. The two direction keys go into a SealState, which Seal and Open then work from. The
 * two sides must pass opposite values for isServer, or their send and receive keys do not pair up.
 */
#include "Runtime/Network/enet/ConnectionSeal.h"

#include "PlatformDependent/Win/OnDemandLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace
{
// The cryptography library's functions the seal calls, by their names in the library.
#define QUARN_CRYPTO_FUNCTIONS(X)                                                                                \
    X(randBytes, RAND_bytes)                                                                                   \
    X(hmac, HMAC)                                                                                              \
    X(sha256, EVP_sha256)                                                                                      \
    X(constantTimeCompare, CRYPTO_memcmp)                                                                                   \
    X(cleanse, OPENSSL_cleanse)                                                                                \
    X(pkeyContextNewID, EVP_PKEY_CTX_new_id)                                                                   \
    X(pkeyContextNew, EVP_PKEY_CTX_new)                                                                        \
    X(pkeyContextFree, EVP_PKEY_CTX_free)                                                                      \
    X(keygenInit, EVP_PKEY_keygen_init)                                                                        \
    X(keygen, EVP_PKEY_keygen)                                                                                 \
    X(getRawPublicKey, EVP_PKEY_get_raw_public_key)                                                            \
    X(newRawPublicKey, EVP_PKEY_new_raw_public_key)                                                            \
    X(pkeyFree, EVP_PKEY_free)                                                                                 \
    X(deriveInit, EVP_PKEY_derive_init)                                                                        \
    X(deriveSetPeer, EVP_PKEY_derive_set_peer)                                                                 \
    X(derive, EVP_PKEY_derive)                                                                                 \
    X(digestContextNew, EVP_MD_CTX_new)                                                                        \
    X(digestContextFree, EVP_MD_CTX_free)                                                                      \
    X(digestInit, EVP_DigestInit_ex)                                                                           \
    X(digestUpdate, EVP_DigestUpdate)                                                                          \
    X(digestFinal, EVP_DigestFinal_ex)                                                                         \
    X(cipherContextNew, EVP_CIPHER_CTX_new)                                                                    \
    X(cipherContextFree, EVP_CIPHER_CTX_free)                                                                  \
    X(cipherContextControl, EVP_CIPHER_CTX_ctrl)                                                               \
    X(cipherInit, EVP_CipherInit_ex)                                                                           \
    X(cipherUpdate, EVP_CipherUpdate)                                                                          \
    X(cipherFinal, EVP_CipherFinal_ex)                                                                         \
    X(chacha20Poly1305, EVP_chacha20_poly1305)

// One pointer per entry of the list above, typed from the library's own declaration. decltype only
// names the type, so it makes no link-time reference to the function.
struct CryptoFunctions
{
#define QUARN_CRYPTO_MEMBER(member, name) decltype(&::name) member;
    QUARN_CRYPTO_FUNCTIONS(QUARN_CRYPTO_MEMBER)
#undef QUARN_CRYPTO_MEMBER
};

#define QUARN_CRYPTO_NAME(member, name) #name,
// Built from the same list as the members, so a name's index here matches its member's place in
// the table. GetCrypto relies on that order.
constexpr const char* kCryptoFunctionNames[] = {QUARN_CRYPTO_FUNCTIONS(QUARN_CRYPTO_NAME)};
#undef QUARN_CRYPTO_NAME

// The cryptography library is loaded by the first handshake or seal, not at process start:
// most games never connect. Null when it cannot be loaded (the reason is logged once): every
// step then fails, so no connection is made or accepted without its cryptography.
const CryptoFunctions* GetCrypto()
{
    // Never destroyed: connections may still be sealed by other static destructors at exit.
    static OnDemandLibrary* const library = new OnDemandLibrary("libcrypto.so.3", kCryptoFunctionNames);
    // The initialiser of a static runs once, even when several threads arrive together. Its result
    // is kept, null included, so a failed load is not tried again.
    static const CryptoFunctions* const functions = []() -> const CryptoFunctions* {
        if (!library->Load())
            return nullptr;
        CryptoFunctions* table = new CryptoFunctions;
        std::size_t index = 0;
// The index follows the list: 0 is RAND_bytes, 1 is HMAC, 2 is EVP_sha256. The cast gives the
// untyped address its member's type.
#define QUARN_CRYPTO_RESOLVE(member, name) table->member = reinterpret_cast<decltype(&::name)>(library->GetFunction(index++));
        QUARN_CRYPTO_FUNCTIONS(QUARN_CRYPTO_RESOLVE)
#undef QUARN_CRYPTO_RESOLVE
        return table;
    }();
    return functions;
}
} // namespace

// On false the contents of `out` must not be used as a nonce.
bool RandomBytes32(Bytes32& out)
{
    const CryptoFunctions* crypto = GetCrypto();
    return crypto != nullptr && crypto->randBytes(out.data(), int(out.size())) == 1;
}

// The password is the HMAC key and the nonce the message, so the password itself does not travel
// and each nonce calls for a different answer. Without the library the result is 32 zero bytes,
// which AnswersEqual refuses because it needs the library as well.
Bytes32 PasswordAnswer(const std::string& password, const Bytes32& nonce)
{
    Bytes32 answer{};
    const CryptoFunctions* crypto = GetCrypto();
    if (crypto == nullptr)
        return answer;
    unsigned length = 0;
    static const uint8_t kEmptyKey = 0;
    const void* key = password.empty() ? static_cast<const void*>(&kEmptyKey) : password.data();
    crypto->hmac(crypto->sha256(), key, int(password.size()), nonce.data(), nonce.size(), answer.data(), &length);
    return answer;
}

bool AnswersEqual(const Bytes32& a, const Bytes32& b)
{
    // Without the library no answer could have been made: none matches.
    const CryptoFunctions* crypto = GetCrypto();
    // CRYPTO_memcmp gives 0 for equal ranges; other results carry no order, unlike those of
    // memcmp.
    return crypto != nullptr && crypto->constantTimeCompare(a.data(), b.data(), a.size()) == 0;
}

// A failure at any step leaves m_Key null, which is what IsValid reports and DeriveKeys checks
// first.
KeyAgreement::KeyAgreement()
{
    const CryptoFunctions* crypto = GetCrypto();
    if (crypto == nullptr)
        return;
    EVP_PKEY_CTX* context = crypto->pkeyContextNewID(EVP_PKEY_X25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (context && crypto->keygenInit(context) == 1 && crypto->keygen(context, &key) == 1)
    {
        size_t length = m_Public.size();
        // The length goes in as the buffer's capacity and comes back as the bytes written. A key
        // whose public half cannot be read is freed here, because the destructor only knows the
        // one in m_Key.
        if (crypto->getRawPublicKey(key, m_Public.data(), &length) == 1 && length == m_Public.size())
            m_Key = key;
        else
            crypto->pkeyFree(key);
    }
    crypto->pkeyContextFree(context);
}

KeyAgreement::~KeyAgreement()
{
    // A key was only made with the library loaded.
    if (m_Key != nullptr)
        GetCrypto()->pkeyFree(static_cast<EVP_PKEY*>(m_Key));
}

namespace
{
// SHA-256 of a label, the shared secret and both public keys (server's first): one key per
// direction, so the two directions never share a key and counter.
Bytes32 DirectionKey(const CryptoFunctions& crypto, const char* label, const uint8_t* secret, size_t secretLength,
                     const Bytes32& serverPublic, const Bytes32& clientPublic)
{
    Bytes32 key{};
    EVP_MD_CTX* context = crypto.digestContextNew();
    unsigned length = 0;
    crypto.digestInit(context, crypto.sha256(), nullptr);
    // The label is hashed without its terminating zero. Both sides must feed the same bytes in the
    // same order, or their keys differ and no packet opens.
    crypto.digestUpdate(context, label, std::strlen(label));
    crypto.digestUpdate(context, secret, secretLength);
    crypto.digestUpdate(context, serverPublic.data(), serverPublic.size());
    crypto.digestUpdate(context, clientPublic.data(), clientPublic.size());
    crypto.digestFinal(context, key.data(), &length);
    crypto.digestContextFree(context);
    return key;
}
} // namespace

// X25519 gives both sides the same secret, each from its own private key and the other's public
// key. That secret is hashed twice, under two labels, into the two direction keys. The outputs are
// written only on success.
bool KeyAgreement::DeriveKeys(const Bytes32& otherPublic, bool isServer, Bytes32& sendKey, Bytes32& receiveKey) const
{
    if (!m_Key)
        return false;
    // A key was only made with the library loaded.
    const CryptoFunctions& crypto = *GetCrypto();
    EVP_PKEY* peer = crypto.newRawPublicKey(EVP_PKEY_X25519, nullptr, otherPublic.data(), otherPublic.size());
    if (!peer)
        return false;
    EVP_PKEY_CTX* context = crypto.pkeyContextNew(static_cast<EVP_PKEY*>(m_Key), nullptr);
    uint8_t secret[32];
    size_t secretLength = sizeof(secret);
    // The chain stops at the first step that fails. `secretLength` goes in as the capacity and
    // must come back as the full 32 bytes.
    const bool derived = context && crypto.deriveInit(context) == 1 && crypto.deriveSetPeer(context, peer) == 1 &&
                         crypto.derive(context, secret, &secretLength) == 1 && secretLength == sizeof(secret);
    // Released before the result is tested, so the failure path leaks neither object.
    crypto.pkeyContextFree(context);
    crypto.pkeyFree(peer);
    if (!derived)
        return false;
    // The hash takes the server's key first on both sides, so own and other key are sorted by
    // role: the server puts m_Public first, the client puts otherPublic first.
    const Bytes32& serverPublic = isServer ? m_Public : otherPublic;
    const Bytes32& clientPublic = isServer ? otherPublic : m_Public;
    const Bytes32 toClient = DirectionKey(crypto, "server to client", secret, secretLength, serverPublic, clientPublic);
    const Bytes32 toServer = DirectionKey(crypto, "client to server", secret, secretLength, serverPublic, clientPublic);
    // The direction keys replace the raw secret, so its copy on the stack is wiped. A plain memset
    // just before the buffer goes out of use could be optimised away.
    crypto.cleanse(secret, sizeof(secret));
    // What the server sends with, the client receives with, and the other way round.
    sendKey = isServer ? toClient : toServer;
    receiveKey = isServer ? toServer : toClient;
    return true;
}

namespace
{
// Four zero bytes, then the counter with its low byte first: counter 258 (0x0102) puts 2 in byte 4
// and 1 in byte 5. ChaCha20-Poly1305 must not meet the same nonce twice under one key, so distinct
// counters must give distinct nonces, which this layout ensures.
void CounterNonce(uint64_t counter, uint8_t (&nonce)[12])
{
    std::memset(nonce, 0, sizeof(nonce));
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = uint8_t(counter >> (8 * i));
}

// Serves both directions. `tag` is filled when encrypting and read when decrypting, and the output
// is as long as the input.
bool RunCipher(bool encrypt, const Bytes32& key, uint64_t counter, const uint8_t* input, size_t length,
               uint8_t* output, uint8_t* tag)
{
    const CryptoFunctions* cryptoFunctions = GetCrypto();
    if (cryptoFunctions == nullptr)
        return false;
    const CryptoFunctions& crypto = *cryptoFunctions;
    uint8_t nonce[12];
    CounterNonce(counter, nonce);
    EVP_CIPHER_CTX* context = crypto.cipherContextNew();
    int written = 0;
    // Set up in steps because the nonce length can only be set once the cipher is chosen, and must
    // be set before the key and nonce go in.
    bool ok = context && crypto.cipherInit(context, crypto.chacha20Poly1305(), nullptr, nullptr, nullptr, encrypt) == 1 &&
              crypto.cipherContextControl(context, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) == 1 &&
              crypto.cipherInit(context, nullptr, nullptr, key.data(), nonce, encrypt) == 1;
    // The expected tag has to be in place before the final step, which compares it.
    if (ok && !encrypt)
        ok = crypto.cipherContextControl(context, EVP_CTRL_AEAD_SET_TAG, 16, tag) == 1;
    // An empty body skips this step and is still covered by the tag.
    if (ok && length > 0)
        ok = crypto.cipherUpdate(context, output, &written, input, int(length)) == 1;
    int final = 0;
    // When decrypting, a tag mismatch shows up here, after the output was already written, so the
    // output counts only if this succeeds.
    if (ok)
        ok = crypto.cipherFinal(context, output + written, &final) == 1;
    // The tag is complete only after the final step.
    if (ok && encrypt)
        ok = crypto.cipherContextControl(context, EVP_CTRL_AEAD_GET_TAG, 16, tag) == 1;
    crypto.cipherContextFree(context);
    return ok;
}
} // namespace

// An empty result means failure; it cannot be mistaken for a sealed empty packet, which still has
// 24 bytes. Ten bytes of data give 34: counter in 0 to 7, ciphertext in 8 to 17, tag in 18 to 33.
std::vector<uint8_t> Seal(SealState& state, const uint8_t* data, size_t length)
{
    std::vector<uint8_t> sealed(length + kSealOverhead);
    // The counter moves on even if the encryption fails, so a value once tried is not used again
    // with this key.
    const uint64_t counter = state.sendCounter++;
    // Sent in the clear, low byte first, because the receiver needs it to rebuild the nonce.
    for (int i = 0; i < 8; ++i)
        sealed[i] = uint8_t(counter >> (8 * i));
    if (!RunCipher(true, state.sendKey, counter, data, length, sealed.data() + 8, sealed.data() + 8 + length))
        sealed.clear();
    return sealed;
}

// The counter comes from the packet itself, so packets open even when earlier ones were lost or
// overtaken. `plain` is meaningful only on true, since it is resized and may be written before the
// tag is checked.
bool Open(const SealState& state, const uint8_t* data, size_t length, std::vector<uint8_t>& plain)
{
    if (length < kSealOverhead)
        return false;
    uint64_t counter = 0;
    // Goes from the high byte down, undoing the order Seal wrote: bytes 2, 1, 0, 0, 0, 0, 0, 0
    // give 258.
    for (int i = 7; i >= 0; --i)
        counter = (counter << 8) | data[i];
    const size_t bodyLength = length - kSealOverhead;
    // One spare byte, so the output is a real buffer even for an empty body.
    plain.resize(bodyLength + 1);
    uint8_t tag[16];
    // Copied because RunCipher takes a writable tag, while the packet is const.
    std::memcpy(tag, data + 8 + bodyLength, 16);
    const bool opened = RunCipher(false, state.receiveKey, counter, data + 8, bodyLength, plain.data(), tag);
    plain.resize(bodyLength);
    return opened;
}

#include "Runtime/Network/enet/ConnectionSeal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

bool RandomBytes32(Bytes32& out)
{
    return RAND_bytes(out.data(), int(out.size())) == 1;
}

Bytes32 PasswordAnswer(const std::string& password, const Bytes32& nonce)
{
    Bytes32 answer{};
    unsigned length = 0;
    static const uint8_t kEmptyKey = 0;
    const void* key = password.empty() ? static_cast<const void*>(&kEmptyKey) : password.data();
    HMAC(EVP_sha256(), key, int(password.size()), nonce.data(), nonce.size(), answer.data(), &length);
    return answer;
}

bool AnswersEqual(const Bytes32& a, const Bytes32& b)
{
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

KeyAgreement::KeyAgreement()
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1)
    {
        size_t length = m_Public.size();
        if (EVP_PKEY_get_raw_public_key(key, m_Public.data(), &length) == 1 && length == m_Public.size())
            m_Key = key;
        else
            EVP_PKEY_free(key);
    }
    EVP_PKEY_CTX_free(context);
}

KeyAgreement::~KeyAgreement()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_Key));
}

namespace
{
// SHA-256 of a label, the shared secret and both public keys (server's first): one key per
// direction, so the two directions never share a key and counter.
Bytes32 DirectionKey(const char* label, const uint8_t* secret, size_t secretLength, const Bytes32& serverPublic,
                     const Bytes32& clientPublic)
{
    Bytes32 key{};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned length = 0;
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, label, std::strlen(label));
    EVP_DigestUpdate(context, secret, secretLength);
    EVP_DigestUpdate(context, serverPublic.data(), serverPublic.size());
    EVP_DigestUpdate(context, clientPublic.data(), clientPublic.size());
    EVP_DigestFinal_ex(context, key.data(), &length);
    EVP_MD_CTX_free(context);
    return key;
}
} // namespace

bool KeyAgreement::DeriveKeys(const Bytes32& otherPublic, bool isServer, Bytes32& sendKey, Bytes32& receiveKey) const
{
    if (!m_Key)
        return false;
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, otherPublic.data(), otherPublic.size());
    if (!peer)
        return false;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(m_Key), nullptr);
    uint8_t secret[32];
    size_t secretLength = sizeof(secret);
    const bool derived = context && EVP_PKEY_derive_init(context) == 1 && EVP_PKEY_derive_set_peer(context, peer) == 1 &&
                         EVP_PKEY_derive(context, secret, &secretLength) == 1 && secretLength == sizeof(secret);
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(peer);
    if (!derived)
        return false;
    const Bytes32& serverPublic = isServer ? m_Public : otherPublic;
    const Bytes32& clientPublic = isServer ? otherPublic : m_Public;
    const Bytes32 toClient = DirectionKey("server to client", secret, secretLength, serverPublic, clientPublic);
    const Bytes32 toServer = DirectionKey("client to server", secret, secretLength, serverPublic, clientPublic);
    OPENSSL_cleanse(secret, sizeof(secret));
    sendKey = isServer ? toClient : toServer;
    receiveKey = isServer ? toServer : toClient;
    return true;
}

namespace
{
void CounterNonce(uint64_t counter, uint8_t (&nonce)[12])
{
    std::memset(nonce, 0, sizeof(nonce));
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = uint8_t(counter >> (8 * i));
}

bool RunCipher(bool encrypt, const Bytes32& key, uint64_t counter, const uint8_t* input, size_t length,
               uint8_t* output, uint8_t* tag)
{
    uint8_t nonce[12];
    CounterNonce(counter, nonce);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    bool ok = context && EVP_CipherInit_ex(context, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, encrypt) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_CipherInit_ex(context, nullptr, nullptr, key.data(), nonce, encrypt) == 1;
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, 16, tag) == 1;
    if (ok && length > 0)
        ok = EVP_CipherUpdate(context, output, &written, input, int(length)) == 1;
    int final = 0;
    if (ok)
        ok = EVP_CipherFinal_ex(context, output + written, &final) == 1;
    if (ok && encrypt)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, 16, tag) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok;
}
} // namespace

std::vector<uint8_t> Seal(SealState& state, const uint8_t* data, size_t length)
{
    std::vector<uint8_t> sealed(length + kSealOverhead);
    const uint64_t counter = state.sendCounter++;
    for (int i = 0; i < 8; ++i)
        sealed[i] = uint8_t(counter >> (8 * i));
    if (!RunCipher(true, state.sendKey, counter, data, length, sealed.data() + 8, sealed.data() + 8 + length))
        sealed.clear();
    return sealed;
}

bool Open(const SealState& state, const uint8_t* data, size_t length, std::vector<uint8_t>& plain)
{
    if (length < kSealOverhead)
        return false;
    uint64_t counter = 0;
    for (int i = 7; i >= 0; --i)
        counter = (counter << 8) | data[i];
    const size_t bodyLength = length - kSealOverhead;
    // One spare byte, so the output is a real buffer even for an empty body.
    plain.resize(bodyLength + 1);
    uint8_t tag[16];
    std::memcpy(tag, data + 8 + bodyLength, 16);
    const bool opened = RunCipher(false, state.receiveKey, counter, data + 8, bodyLength, plain.data(), tag);
    plain.resize(bodyLength);
    return opened;
}

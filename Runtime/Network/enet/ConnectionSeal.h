#pragma once
// The cryptography of our handshake and of sealed connections, on libcrypto: fresh random
// nonces, the password answer (HMAC-SHA-256 of the server's nonce keyed by the password),
// an X25519 key agreement per connection, and ChaCha20-Poly1305 sealing with a counter
// nonce per direction. A sealed packet is the 8-byte counter, the ciphertext and the 16-byte
// tag. There are no preset keys and no rekeying.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef std::array<uint8_t, 32> Bytes32;

bool RandomBytes32(Bytes32& out);
Bytes32 PasswordAnswer(const std::string& password, const Bytes32& nonce);
// Compares in time independent of where the two differ.
bool AnswersEqual(const Bytes32& a, const Bytes32& b);

// One side's ephemeral X25519 key pair.
class KeyAgreement
{
public:
    KeyAgreement();
    ~KeyAgreement();
    KeyAgreement(const KeyAgreement&) = delete;
    KeyAgreement& operator=(const KeyAgreement&) = delete;

    bool IsValid() const { return m_Key != nullptr; }
    const Bytes32& PublicKey() const { return m_Public; }
    // The two direction keys from the other side's public key; false for a key that gives
    // no secret (an all-zero result).
    bool DeriveKeys(const Bytes32& otherPublic, bool isServer, Bytes32& sendKey, Bytes32& receiveKey) const;

private:
    void* m_Key = nullptr;
    Bytes32 m_Public{};
};

struct SealState
{
    bool enabled = false;
    Bytes32 sendKey{};
    Bytes32 receiveKey{};
    uint64_t sendCounter = 0;
};

constexpr size_t kSealOverhead = 8 + 16;

std::vector<uint8_t> Seal(SealState& state, const uint8_t* data, size_t length);
// False when the packet does not open (too short, altered, or sealed with another key).
bool Open(const SealState& state, const uint8_t* data, size_t length, std::vector<uint8_t>& plain);

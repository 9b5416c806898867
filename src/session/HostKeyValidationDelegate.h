#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct ssh_key_struct;

// Decides what to do with the host key a server presents, given the
// fingerprint the profile expects (if any), and computes the fingerprint
// text: "SHA256:" + Base64 of the SHA-256 of the key's public-key blob,
// every "=" removed (50 characters).
class HostKeyValidationDelegate
{
public:
    enum class Decision {
        accept,   // the expected fingerprint matches
        mismatch, // the expected fingerprint differs: fail before signing in
        ask,      // nothing expected: ask the host-key delegate
    };

    explicit HostKeyValidationDelegate(std::optional<QString> expectedFingerprint);

    // Exact text comparison: letter case and padding count.
    Decision validate(const QString& fingerprint) const;
    const std::optional<QString>& expectedFingerprint() const { return m_expected; }

    static QString fingerprintOfBlob(const QByteArray& publicKeyBlob);
    // Empty when the key cannot be encoded.
    static QString hostKeyFingerprint(ssh_key_struct* key);
    // The key's algorithm name, e.g. "ssh-ed25519".
    static QString hostKeyAlgorithm(ssh_key_struct* key);

private:
    std::optional<QString> m_expected;
};

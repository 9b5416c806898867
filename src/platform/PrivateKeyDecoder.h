#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class SecureBuffer;

struct ssh_key_struct;

// Reads a private key text (OpenSSH, PEM or PKCS#8) with libssh, given the
// passphrase it may need. Never prompts: a key that needs a passphrase and
// got none is not opened.
class PrivateKeyDecoder
{
public:
    enum class Outcome {
        opened,             // the key was read (with the passphrase, if it needs one)
        passphraseRequired, // the key is encrypted and no passphrase was given
        wrongPassphrase,    // the key is encrypted and the passphrase does not open it
        unreadable,         // not a key libssh can read
    };

    // The libssh key, owned by the caller (ssh_key_free), or null with the
    // reason in `outcome`.
    static ssh_key_struct* decode(const QByteArray& keyText, const std::optional<QString>& passphrase,
                                  Outcome* outcome = nullptr);
    // The same for a key and passphrase (UTF-8; null: none) held in secure
    // memory: nothing of either is copied outside it.
    static ssh_key_struct* decode(const SecureBuffer& keyText, const SecureBuffer* passphrase,
                                  Outcome* outcome = nullptr);
    // Whether the key opens with the passphrase; the key itself is dropped.
    static Outcome check(const QByteArray& keyText, const std::optional<QString>& passphrase);
    // Whether the text holds an encrypted key (read without the passphrase).
    static bool isEncrypted(const QByteArray& keyText);
};

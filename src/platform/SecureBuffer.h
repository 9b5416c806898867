#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <optional>

// The bytes of one secret (a password, a passphrase, a private key, an API
// key) in pages of their own: left out of core dumps (MADV_DONTDUMP), not
// handed to a forked child (MADV_WIPEONFORK), kept out of swap while the
// locked-memory limit allows (mlock), and zeroed with a wipe the compiler
// cannot drop whenever they are cleared, moved out of, regrown or destroyed.
//
// The bytes are always followed by a NUL, so a C library can read them in
// place as a string. Move-only: a secret is copied on purpose (append),
// never by accident; share one buffer through SharedSecret instead.
class SecureBuffer
{
public:
    SecureBuffer() = default;
    explicit SecureBuffer(QByteArrayView bytes);
    ~SecureBuffer();

    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;

    // The UTF-8 form of the text, written straight into secure pages; none
    // when the text holds an unpaired surrogate (it has no UTF-8 form).
    static std::optional<SecureBuffer> fromText(QStringView text);

    // Room for `capacity` bytes without moving them again.
    void reserve(qsizetype capacity);
    void append(QByteArrayView bytes);
    // Zeroes the bytes; the pages stay for the next use.
    void clear();

    qsizetype size() const { return m_size; }
    // How many bytes fit before the buffer moves to new pages.
    qsizetype capacity() const { return m_mapped > 0 ? qsizetype(m_mapped) - 1 : 0; }
    bool isEmpty() const { return m_size == 0; }
    // NUL-terminated; "" before anything was stored.
    const char* constData() const { return m_data ? m_data : ""; }
    QByteArrayView view() const { return QByteArrayView(constData(), m_size); }
    // A QByteArray that reads these bytes where they are, with no copy of its
    // own: valid while this buffer lives and is not changed. For APIs that
    // take a QByteArray and only read it.
    QByteArray rawBytes() const { return QByteArray::fromRawData(constData(), m_size); }

    // Zeroes memory so that no optimisation can skip it.
    static void wipe(void* data, std::size_t length);
    // Zeroes the characters of a Qt container where they are (for every copy
    // that shares them) and empties it. Only for data the program allocated:
    // never for a literal.
    static void wipe(QByteArray& bytes);
    static void wipe(QString& text);

private:
    char* m_data = nullptr;
    qsizetype m_size = 0;
    std::size_t m_mapped = 0; // bytes mapped at m_data, whole pages
};

// One secret shared by the holders of its copies (a credential passed through
// futures and threads): the bytes exist once and are wiped when the last
// holder lets go.
using SharedSecret = std::shared_ptr<const SecureBuffer>;

inline SharedSecret shareSecret(SecureBuffer&& buffer)
{
    return std::make_shared<const SecureBuffer>(std::move(buffer));
}

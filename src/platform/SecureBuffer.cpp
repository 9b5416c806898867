/*
 * Keeps each secret in anonymous pages of its own, grown by mapping new pages rather than by
 * resizing in place. append grows the buffer through reserve, which maps fresh pages, copies the
 * bytes over, then wipes and unmaps the old ones. The destructor and move assignment release pages
 * the same way, with the wipe first. fromText writes UTF-16 text as UTF-8, one code point at a
 * time, straight into the buffer. m_mapped always exceeds m_size, so the NUL after the bytes
 * always fits.
 */
#include "platform/SecureBuffer.h"

#include "platform/Utf8Scan.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::size_t pageBytes()
{
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? std::size_t(page) : std::size_t(4096);
    }();
    return size;
}

// Whole pages for `bytes` bytes and the NUL after them, marked as secret
// memory; throws std::bad_alloc when none can be mapped.
char* mapSecretPages(std::size_t bytes, std::size_t* mapped)
{
    const std::size_t page = pageBytes();
    // The +1 is the NUL. With 4096-byte pages, 4096 bytes give (4096 + 1 + 4095) / 4096 = 2 pages,
    // or 8192 bytes; 0 bytes give one page.
    const std::size_t length = (bytes + 1 + page - 1) / page * page;
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    // Each step is best effort except the first: a kernel without it has no
    // core dumps to keep the secret out of either.
    ::madvise(memory, length, MADV_DONTDUMP);
#ifdef MADV_WIPEONFORK
    ::madvise(memory, length, MADV_WIPEONFORK);
#endif
    ::mlock(memory, length);
    *mapped = length;
    return static_cast<char*>(memory);
}

void unmapSecretPages(char* data, std::size_t mapped)
{
    if (!data)
        return;
    SecureBuffer::wipe(data, mapped);
    ::munlock(data, mapped);
    ::munmap(data, mapped);
}

// Appends the UTF-8 form of c (a Unicode scalar value).
void appendCodePoint(SecureBuffer& buffer, char32_t c)
{
    uint8_t bytes[4];
    const uint8_t* end = utf8scan::put(bytes, c);
    buffer.append(QByteArrayView(bytes, end - bytes));
    // The stack copy holds part of the secret, so it is zeroed too.
    SecureBuffer::wipe(bytes, sizeof bytes);
}

} // namespace

SecureBuffer::SecureBuffer(QByteArrayView bytes)
{
    append(bytes);
}

SecureBuffer::~SecureBuffer()
{
    unmapSecretPages(m_data, m_mapped);
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0))
{
}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept
{
    if (this != &other) {
        // The pages this buffer held are wiped before it takes the other's, so an overwritten
        // secret does not stay in memory.
        unmapSecretPages(m_data, m_mapped);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

std::optional<SecureBuffer> SecureBuffer::fromText(QStringView text)
{
    SecureBuffer buffer;
    // Three bytes for each UTF-16 unit is the most UTF-8 takes.
    buffer.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit)) {
            // A high surrogate at the end, or one not followed by a low surrogate, ends the call.
            // The partial buffer is destroyed, and so wiped, on return.
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return std::nullopt;
            c = QChar::surrogateToUcs4(unit, text[++i].unicode());
        } else if (QChar::isLowSurrogate(unit)) {
            return std::nullopt;
        }
        appendCodePoint(buffer, c);
    }
    return buffer;
}

void SecureBuffer::reserve(qsizetype capacity)
{
    // Nothing happens when capacity plus its NUL already fits, or when capacity is negative.
    if (capacity < 0 || (m_data && std::size_t(capacity) < m_mapped))
        return;
    std::size_t mapped = 0;
    char* data = mapSecretPages(std::size_t(capacity), &mapped);
    if (m_size > 0)
        std::memcpy(data, m_data, std::size_t(m_size));
    unmapSecretPages(m_data, m_mapped);
    m_data = data;
    m_mapped = mapped;
}

void SecureBuffer::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype needed = m_size + bytes.size();
    // The test is >= because the NUL takes the byte after the data. For example, with 4096 bytes
    // mapped and 4090 stored, appending 6 gives 4096, so the buffer regrows. Growing to at least
    // twice the size keeps regrowth rare.
    if (!m_data || std::size_t(needed) >= m_mapped)
        reserve(std::max(needed, m_size * 2));
    std::memcpy(m_data + m_size, bytes.data(), std::size_t(bytes.size()));
    m_size = needed;
    m_data[m_size] = '\0';
}

void SecureBuffer::clear()
{
    // The whole mapping is zeroed, so byte 0 becomes the NUL and constData reads as an empty
    // string.
    if (m_data)
        wipe(m_data, m_mapped);
    m_size = 0;
}

void SecureBuffer::wipe(void* data, std::size_t length)
{
    if (data && length > 0)
        ::explicit_bzero(data, length);
}

void SecureBuffer::wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        wipe(const_cast<char*>(bytes.constData()), std::size_t(bytes.size()));
    bytes = QByteArray();
}

void SecureBuffer::wipe(QString& text)
{
    if (!text.isEmpty())
        wipe(const_cast<QChar*>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    text = QString();
}

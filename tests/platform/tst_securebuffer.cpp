// Secure buffers: their pages are marked for the kernel, their text is the
// same UTF-8 Qt would write, and wiping a Qt container zeroes every copy
// that shares its bytes.

#include "platform/SecureBuffer.h"
#include "platform/Utf8Scan.h"

#include <QFile>
#include <QtTest>

namespace {

// The VmFlags of the mapping that holds `address` in this process.
QList<QByteArray> flagsOfMappingAt(const void* address)
{
    // Where /proc/self/smaps can't be read, the list is empty and the flag checks fail.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const quintptr at = quintptr(address);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        // A mapping header starts with a start-end range in hex; a field line starts with a name
        // ending in ':', which this test skips.
        if (first.contains('-') && !first.endsWith(':')) {
            const QList<QByteArray> range = first.split('-');
            // The end address is exclusive; inside stays set through that mapping's field lines
            // until the next header.
            inside = at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16);
        } else if (inside && line.startsWith("VmFlags:")) {
            // The flags follow the eight-character VmFlags: label as two-letter codes separated by
            // spaces.
            return line.mid(8).simplified().split(' ');
        }
    }
    return {};
}

} // namespace

class SecureBufferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pagesAreLeftOutOfCoresAndForks()
    {
        SecureBuffer buffer(QByteArrayView("secret"));
        QList<QByteArray> flags = flagsOfMappingAt(buffer.constData());
        // In Linux VmFlags, dd marks pages left out of core dumps and wf marks pages wiped in a
        // forked child.
        QVERIFY2(flags.contains("dd"), flags.join(' ').constData());
        QVERIFY2(flags.contains("wf"), flags.join(' ').constData());

        // Grown past its first page, the bytes move to new marked pages.
        buffer.append(QByteArray(3 * 4096, 'x'));
        // 6 bytes of secret plus 3 × 4096 gives 12294.
        QCOMPARE(buffer.size(), 6 + 3 * 4096);
        QVERIFY(buffer.view().startsWith("secretxxx"));
        // A NUL is kept one past the last byte, so constData can be read as a C string.
        QCOMPARE(buffer.constData()[buffer.size()], '\0');
        flags = flagsOfMappingAt(buffer.constData());
        QVERIFY2(flags.contains("dd"), flags.join(' ').constData());
    }

    void emptyMovedAndCleared()
    {
        SecureBuffer empty;
        // An empty buffer's constData compares equal to an empty C string.
        QCOMPARE(empty.constData(), "");
        QVERIFY(empty.isEmpty());

        SecureBuffer first(QByteArrayView("abc"));
        SecureBuffer second(std::move(first));
        // The moved-from buffer is left empty.
        QVERIFY(first.isEmpty());
        QCOMPARE(second.view(), QByteArrayView("abc"));
        QCOMPARE(second.rawBytes(), QByteArray("abc"));
        QCOMPARE(second.rawBytes().constData(), second.constData()); // read in place

        const char* where = second.constData();
        second.clear();
        QVERIFY(second.isEmpty());
        QCOMPARE(where[0], '\0'); // the pages stay, zeroed
        QCOMPARE(where[1], '\0');
    }

    void textAsUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ASCII with blanks") << QStringLiteral(" pass word ");
        QTest::newRow("Latin-1") << QStringLiteral("pässwörd");
        QTest::newRow("Devanagari") << QStringLiteral("नमस्ते");
        QTest::newRow("Syriac") << QStringLiteral("ܫܠܡܐ");
        QTest::newRow("emoji (a surrogate pair)") << QStringLiteral("key🔑end");
        QTest::newRow("BOM first") << QStringLiteral("\uFEFFpw");
    }

    void textAsUtf8()
    {
        QFETCH(QString, text);
        // fromText returns an empty optional when the text has no UTF-8 form; every row here has
        // one.
        const std::optional<SecureBuffer> bytes = SecureBuffer::fromText(text);
        QVERIFY(bytes);
        QCOMPARE(bytes->view(), QByteArrayView(text.toUtf8()));
        QVERIFY(utf8scan::isValid(bytes->view()));
    }

    void unpairedSurrogatesHaveNoUtf8()
    {
        // Each text has a surrogate without its partner: a lone high one, a lone low one between
        // letters, and a low one before a high one, which is not a pair.
        QVERIFY(!SecureBuffer::fromText(QString(QChar(0xD83D))));
        QVERIFY(!SecureBuffer::fromText(QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")));
        QVERIFY(!SecureBuffer::fromText(QString(QChar(0xDC00)) + QChar(0xD83D)));
    }

    void strictUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x94\x91") << true;
        QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("cut short") << QByteArray("ab\xE2\x82") << false;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        QTest::newRow("Latin-1 byte") << QByteArray("p\xE4ss") << false;
    }

    void strictUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        // utf8scan must agree with Qt's decoder on each row; Stateless makes the decoder judge
        // this input alone, so a sequence cut short at the end counts as an error.
        QCOMPARE(utf8scan::isValid(bytes), valid);
        // The same verdict as Qt's own decoder given the whole text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString text = decoder.decode(bytes);
        QCOMPARE(!decoder.hasError(), valid);
    }

    void wipingQtContainersZeroesSharedCopies()
    {
        // Built at run time, so the bytes sit in an allocated block that wipe can write; the
        // number adds the two characters that make nine.
        QByteArray bytes = QByteArray("secret-").append(QByteArray::number(42));
        const QByteArray sharer = bytes; // shares the same bytes
        // The pointer taken from the copy is read after the wipe, and all nine bytes of secret-42
        // must be zero.
        const char* where = sharer.constData();
        SecureBuffer::wipe(bytes);
        QVERIFY(bytes.isEmpty());
        QCOMPARE(QByteArrayView(where, 9), QByteArrayView("\0\0\0\0\0\0\0\0\0", 9));

        QString text = QStringLiteral("secret-") + QString::number(42);
        const QString textSharer = text;
        SecureBuffer::wipe(text);
        QVERIFY(text.isEmpty());
        // The copy keeps its length of nine, but every character in it is now zero.
        QCOMPARE(textSharer, QString(9, QChar(0)));
    }
};

QTEST_GUILESS_MAIN(SecureBufferTest)

#include "tst_securebuffer.moc"

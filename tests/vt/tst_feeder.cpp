// The feeder hands output on up to the last point where it may be split.

#include "support/TestEnvironment.h"
#include "vt/OutputFeeder.h"

#include <QApplication>
#include <QtTest>

using namespace vt;

class TestFeeder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // passed is the length handed on now, and the rest is held. "a\xc3" passes 1 because 0xC3
    // starts a two-byte character whose second byte is missing. A stray continuation byte is not
    // held. An open OSC is held from its ESC, even when a finished UTF-8 character follows it. A
    // trailing ESC after an OSC could begin its ST, so the whole OSC is held. A CAN (0x18) ends an
    // OSC, so all 9 bytes pass.
    void holdsBackUnfinishedSequences_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<int>("passed");   // bytes handed on now

        QTest::newRow("plain text") << QByteArray("hello") << 5;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("complete UTF-8") << QByteArray("a\xc3\xa9") << 3;
        QTest::newRow("half of a 2-byte char") << QByteArray("a\xc3") << 1;
        QTest::newRow("2 of 3 bytes") << QByteArray("ab\xe6\xbc") << 2;
        QTest::newRow("3 of 4 bytes") << QByteArray("\xf0\x9f\x98") << 0;
        QTest::newRow("complete 4 bytes") << QByteArray("\xf0\x9f\x98\x80") << 4;
        QTest::newRow("stray continuation byte") << QByteArray("a\x80") << 2;
        QTest::newRow("lone ESC") << QByteArray("ab\x1b") << 2;
        QTest::newRow("CSI without final byte") << QByteArray("ab\x1b[38;5") << 2;
        QTest::newRow("complete CSI") << QByteArray("ab\x1b[38;5;1m") << 11;
        QTest::newRow("charset designation cut") << QByteArray("x\x1b(") << 1;
        QTest::newRow("charset designation") << QByteArray("x\x1b(B") << 4;
        QTest::newRow("unterminated OSC") << QByteArray("ab\x1b]0;tit") << 2;
        QTest::newRow("OSC with BEL") << QByteArray("ab\x1b]0;title\x07") << 12;
        QTest::newRow("OSC with ST") << QByteArray("ab\x1b]0;title\x1b\\") << 13;
        QTest::newRow("OSC cut inside ST") << QByteArray("ab\x1b]0;title\x1b") << 2;
        QTest::newRow("OSC cancelled") << QByteArray("ab\x1b]0;ti\x18") << 9;
        QTest::newRow("unterminated DCS") << QByteArray("\x1bP$qm") << 0;
        QTest::newRow("text after a finished OSC") << QByteArray("\x1b]2;t\x07xy\xc3") << 8;
        QTest::newRow("UTF-8 inside an open OSC") << QByteArray("z\x1b]2;\xc3\xa9") << 1;
    }

    void holdsBackUnfinishedSequences()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(int, passed);
        QCOMPARE(int(OutputFeeder::completePrefix(chunk.constData(), size_t(chunk.size()))), passed);
    }

    // The 8-byte chunk passes "ab" and holds the 6-byte open OSC. The next chunk finishes the OSC
    // and holds the lead byte 0xE6, which goes out with its two continuation bytes in the third
    // chunk.
    void heldBytesGoOutInFrontOfTheNextChunk()
    {
        QByteArray sunk;
        OutputFeeder feeder([&](const char* d, size_t n) { sunk.append(d, qsizetype(n)); });
        feeder.feed("ab\x1b]0;ti", 8);
        QCOMPARE(sunk, QByteArray("ab"));
        QCOMPARE(feeder.pendingSize(), size_t(6));
        feeder.feed("tle\x07\xe6", 5);
        QCOMPARE(sunk, QByteArray("ab\x1b]0;title\x07"));
        feeder.feed("\xbc\xa2!", 3);
        QCOMPARE(sunk, QByteArray("ab\x1b]0;title\x07\xe6\xbc\xa2!"));
        QCOMPARE(feeder.pendingSize(), size_t(0));

        feeder.feed("\x1b[", 2);
        // flush hands on the held "\x1b[" although it is unfinished.
        feeder.flush();
        QCOMPARE(sunk.right(2), QByteArray("\x1b["));
        feeder.feed("\x1b]2;x", 5);
        // clear drops the held "\x1b]2;x", so it never reaches the sink and "z" follows "\x1b["
        // directly.
        feeder.clear();
        feeder.feed("z", 1);
        QCOMPARE(sunk.right(3), QByteArray("\x1b[z"));
    }

    // After held-back bytes, the next chunk goes on in place: only the few
    // bytes that complete the held sequence are copied, unless a string
    // command runs on far into it.
    void chunkAfterHeldBytesIsNotCopied_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("secondStart");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("control sequence") << QByteArray("ab\x1b[38;5") << QByteArray(";12m") << true;
        QTest::newRow("UTF-8 character") << QByteArray("ab\xe6") << QByteArray("\xbc\xa2") << true;
        QTest::newRow("short string") << QByteArray("ab\x1b]0;ti") << QByteArray("tle\x07") << true;
        QTest::newRow("string ending late") << QByteArray("ab\x1b]0;ti") << QByteArray(600, 't') + "\x07" << false;
    }

    void chunkAfterHeldBytesIsNotCopied()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, secondStart);
        QFETCH(bool, inPlace);
        QByteArray second = secondStart;
        // Builds more than 8000 bytes of coloured lines after the completing bytes, then adds an
        // unfinished "\x1b[1" so that three bytes stay held.
        for (int i = 0; second.size() < 8000; ++i)
            second += "line " + QByteArray::number(i) + " \x1b[3" + QByteArray::number(i % 8) + "mcolour\x1b[0m\r\n";
        second += "\x1b[1";   // held back in turn

        QByteArray sunk;
        qsizetype inPlaceBytes = 0;
        OutputFeeder feeder([&](const char* d, size_t n) {
            sunk.append(d, qsizetype(n));
            // Counts only the bytes whose pointer lies inside second's buffer, that is, bytes
            // handed on without being copied.
            if (d >= second.constData() && d < second.constData() + second.size())
                inPlaceBytes += qsizetype(n);
        });
        feeder.feed(first.constData(), size_t(first.size()));
        feeder.feed(second.constData(), size_t(second.size()));
        // Output plus the held tail equals the input, so nothing is lost or reordered.
        QCOMPARE(sunk + "\x1b[1", first + second);
        QCOMPARE(feeder.pendingSize(), size_t(3));
        if (inPlace)
            QVERIFY2(inPlaceBytes >= second.size() - 256 - 3, qPrintable(QString::number(inPlaceBytes)));
        else
            QCOMPARE(inPlaceBytes, 0);
    }

    void dropsStringsLongerThanItsLimit_data()
    {
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("byte by byte") << 1 << true;
        QTest::newRow("small chunks") << 7 << true;
        // A string that arrives whole is never held, so nothing is dropped.
        QTest::newRow("all at once") << 1000 << false;
    }

    void dropsStringsLongerThanItsLimit()
    {
        QFETCH(int, chunkSize);
        QFETCH(bool, dropped);
        QByteArray sunk;
        // The second argument sets the string limit to 64 bytes.
        OutputFeeder feeder([&](const char* d, size_t n) { sunk.append(d, qsizetype(n)); }, 64);
        // An OSC of 100 x's, an OSC of 80 y's cut off by an escape, a DCS of 70 z's, and a short
        // OSC that stays under the limit.
        const QByteArray stream = "a\x1b]2;" + QByteArray(100, 'x') + "\x07" "b\x1b]2;" + QByteArray(80, 'y')
            + "\x1b\r[1mc\x1bP" + QByteArray(70, 'z') + "\x1b\\d\x1b]2;short\x07";
        // Feeds the stream in slices of chunkSize, with the last slice shorter.
        for (qsizetype pos = 0; pos < stream.size(); pos += chunkSize)
            feeder.feed(stream.constData() + pos, size_t(std::min<qsizetype>(chunkSize, stream.size() - pos)));
        // Each string over 64 bytes is gone up to its end; an escape sequence
        // that cut one short still arrives.
        QCOMPARE(sunk, dropped ? QByteArray("a\x18" "b\x18\x1b[1mc\x18" "d\x1b]2;short\x07") : stream);
        QCOMPARE(feeder.pendingSize(), size_t(0));
    }
};

BRISVANE_TEST_MAIN(TestFeeder)
#include "tst_feeder.moc"

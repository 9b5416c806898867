/*
 * Checks how FutureWatch turns a captured std::exception_ptr into text. description calls
 * description() on the first listed exception kind the failure matches, while message gives the
 * what() text of any std::exception. Three local QException kinds play the app's errors, two with
 * a description() and one without. The data rows then cover listed, unlisted, standard,
 * non-exception and null failures.
 */
#include "platform/FutureWatch.h"

#include <QException>
#include <QtTest>

#include <stdexcept>

namespace {

// Two error kinds with texts of their own, one without, as the app's errors are.
class FirstError : public QException
{
public:
    // Each kind overrides raise() and clone() with its own type, as QException expects, so a copy
    // keeps its kind and does not become a plain QException.
    void raise() const override { throw *this; }
    FirstError* clone() const override { return new FirstError(*this); }
    QString description() const { return QStringLiteral("first"); }
};

class SecondError : public QException
{
public:
    void raise() const override { throw *this; }
    SecondError* clone() const override { return new SecondError(*this); }
    QString description() const { return QStringLiteral("second"); }
};

class UnlistedError : public QException
{
public:
    void raise() const override { throw *this; }
    UnlistedError* clone() const override { return new UnlistedError(*this); }
};

using Failure = std::exception_ptr;

} // namespace

// Registers exception_ptr with Qt's meta-type system so QTest can hold it in a data column.
Q_DECLARE_METATYPE(std::exception_ptr)

class FutureWatchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void describesListedKindsOnly_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("description"); // null: none
        // A null QString means the call must give no value at all; the checks below use isNull, so
        // an empty but non-null text would demand an empty result.
        QTest::addColumn<QString>("message");     // null: none
        QTest::newRow("first kind") << std::make_exception_ptr(FirstError()) << QStringLiteral("first")
                                    << QStringLiteral("std::exception");
        QTest::newRow("second kind") << std::make_exception_ptr(SecondError()) << QStringLiteral("second")
                                     << QStringLiteral("std::exception");
        // None of the QException kinds overrides what(), so each of their rows expects the same
        // inherited text.
        QTest::newRow("unlisted kind") << std::make_exception_ptr(UnlistedError()) << QString()
                                       << QStringLiteral("std::exception");
        QTest::newRow("standard exception") << std::make_exception_ptr(std::runtime_error("disk on fire")) << QString()
                                            << QStringLiteral("disk on fire");
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << QString() << QString();
        // A default-constructed exception_ptr is null, and both calls must give no value for it.
        QTest::newRow("no failure") << Failure() << QString() << QString();
    }

    void describesListedKindsOnly()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, description);
        QFETCH(QString, message);
        const std::optional<QString> described = FutureWatch::description<FirstError, SecondError>(failure);
        QCOMPARE(described.has_value(), !description.isNull());
        QCOMPARE(described.value_or(QString()), description);
        const std::optional<QString> said = FutureWatch::message(failure);
        QCOMPARE(said.has_value(), !message.isNull());
        QCOMPARE(said.value_or(QString()), message);
    }

    void firstListedKindWins()
    {
        // A kind that derives from another is described as the kind listed first.
        class DerivedError : public FirstError
        {
        public:
            QString description() const { return QStringLiteral("derived"); }
        };
        // description() is not virtual, so the text comes from the kind the failure is matched as.
        // Listed alone, FirstError catches the derived error and reads first; listed after
        // DerivedError, it is never reached.
        const Failure failure = std::make_exception_ptr(DerivedError());
        QCOMPARE(FutureWatch::description<FirstError>(failure), std::optional<QString>(QStringLiteral("first")));
        QCOMPARE((FutureWatch::description<DerivedError, FirstError>(failure)),
                 std::optional<QString>(QStringLiteral("derived")));
    }
};

QTEST_GUILESS_MAIN(FutureWatchTest)
#include "tst_futurewatch.moc"

// Every script draws: a letter of each script Unicode encodes is painted by
// the terminal view, from the terminal font, a fallback font or as the
// replacement box where no font has it; with the fonts installed and with
// only the terminal font visible to fontconfig (a child process).

#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "vt/TerminalWidget.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

const QString terminalFamily = QStringLiteral("DejaVu Sans Mono");
// Set in the child that sees only the terminal font.
const char* const onlyTerminalFontVariable = "BRISVANE_TEST_ONLY_TERMINAL_FONT";

// One character of every script: its first letter, else its first
// printable character. Marks (the inherited script) go on a letter.
QStringList scriptSamples()
{
    std::map<int, QString> samples;
    std::map<int, QString> fallbacks;
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Common || script == QChar::Script_Unknown || samples.count(script))
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        if (script == QChar::Script_Inherited) {
            if (QChar::category(c) == QChar::Mark_NonSpacing)
                samples[script] = QStringLiteral("a") + text;
        } else if (QChar::isLetter(c)) {
            samples[script] = text;
        } else if (QChar::isPrint(c) && !QChar::isMark(c) && !QChar::isSpace(c) && c != 0x2800
                   && !fallbacks.count(script)) {
            // (U+2800 is the Braille pattern without dots: blank by design.)
            fallbacks[script] = text;
        }
    }
    for (const auto& [script, text] : fallbacks)
        samples.emplace(script, text);
    QStringList list;
    for (const auto& [script, text] : samples)
        list << text;
    return list;
}

// The files of the terminal font, as fontconfig lists them, else as the
// system's font folder holds them.
QStringList terminalFontFiles()
{
    QProcess fcList;
    fcList.start(QStringLiteral("fc-list"), {terminalFamily, QStringLiteral("--format=%{file}\\n")});
    if (fcList.waitForFinished(20000) && fcList.exitStatus() == QProcess::NormalExit && fcList.exitCode() == 0)
        return QString::fromLocal8Bit(fcList.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList files;
    QDirIterator it(QStringLiteral("/usr/share/fonts"), {QStringLiteral("DejaVuSansMono*.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A folder with links to the terminal font's files and a fontconfig file
// that lists only that folder (its cache inside too).
bool writeTerminalFontOnlyConfig(const QString& root, QString* configFile)
{
    const QStringList files = terminalFontFiles();
    const QString fonts = root + QStringLiteral("/fonts");
    if (files.isEmpty() || !QDir().mkpath(fonts))
        return false;
    for (const QString& file : files) {
        if (!QFile::link(file, fonts + u'/' + QFileInfo(file).fileName()))
            return false;
    }
    *configFile = root + QStringLiteral("/fonts.conf");
    QFile config(*configFile);
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                "<fontconfig>\n  <dir>%1</dir>\n  <cachedir>%2/cache</cachedir>\n</fontconfig>\n")
                     .arg(fonts.toHtmlEscaped(), root.toHtmlEscaped())
                     .toUtf8());
    return config.error() == QFileDevice::NoError;
}

} // namespace

class TestTerminalScripts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each sample in regular and in bold italic, four columns apart: each
    // puts ink in its cells (a glyph or the replacement box), and the view
    // draws them all without failing.
    void everyScriptDraws()
    {
        const bool onlyTerminalFont = qEnvironmentVariableIsSet(onlyTerminalFontVariable);
        if (onlyTerminalFont) {
            // Every family there is (generic names too) is the terminal font.
            for (const QString& family : QFontDatabase::families())
                QCOMPARE(QFontInfo(QFont(family)).family(), terminalFamily);
        }
        const QStringList samples = scriptSamples();
        QVERIFY2(samples.size() > 140, qPrintable(QString::number(samples.size())));

        constexpr int perRow = 20;
        const int rows = 2 * int((samples.size() + perRow - 1) / perRow);
        TerminalWidget widget(4 * perRow, rows, 0);
        QFont font(terminalFamily);
        font.setPointSizeF(11);
        widget.setTerminalFont(font);
        widget.setDefaultColors(QColor(230, 230, 230), QColor(20, 20, 20));
        const QSizeF cell = widget.cellSize();
        widget.resize(int(4 * perRow * cell.width()) + 40, int(rows * cell.height()) + 4);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));

        struct Placed
        {
            QString text;
            int row;
            int col;
        };
        std::vector<Placed> placed;
        QByteArray output;
        for (int style = 0; style < 2; ++style) {
            for (int i = 0; i < samples.size(); ++i) {
                const int row = style * rows / 2 + i / perRow;
                const int col = 4 * (i % perRow);
                output += QStringLiteral("\x1b[%1;%2H%3%4\x1b[0m")
                              .arg(row + 1)
                              .arg(col + 1)
                              .arg(style ? QStringLiteral("\x1b[1;3m") : QString(), samples[i])
                              .toUtf8();
                placed.push_back({samples[i], row, col});
            }
        }
        widget.feed(output + "\x1b[?25l");
        QTest::qWait(60);
        const QImage image = widget.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(saveScreenshot(image, onlyTerminalFont ? QStringLiteral("every-script-terminal-font-only.png")
                                                       : QStringLiteral("every-script.png")));
        const qreal dpr = image.devicePixelRatio();
        const QRgb background = QColor(20, 20, 20).rgb();
        for (const Placed& p : placed) {
            const QRect cells(int(p.col * cell.width() * dpr), int(p.row * cell.height() * dpr),
                              int(2 * cell.width() * dpr), int(cell.height() * dpr));
            int ink = 0;
            for (int y = cells.top(); y <= cells.bottom(); ++y)
                for (int x = cells.left(); x <= cells.right(); ++x)
                    ink += image.pixel(x, y) != background;
            QVERIFY2(ink > 0, qPrintable(QStringLiteral("U+%1 at row %2 column %3 has no ink")
                                             .arg(p.text.toUcs4().constLast(), 4, 16, QLatin1Char('0'))
                                             .arg(p.row)
                                             .arg(p.col)));
        }
    }

    // The same in a child process whose fontconfig sees only the terminal
    // font: every other script takes the fallback Qt finds without a font
    // for it.
    void everyScriptDrawsWithOnlyTheTerminalFont()
    {
        if (qEnvironmentVariableIsSet(onlyTerminalFontVariable))
            QSKIP("this is the child");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QString configFile;
        QVERIFY2(writeTerminalFontOnlyConfig(root.path(), &configFile), "cannot list the terminal font's files");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), configFile);
        environment.insert(QString::fromLatin1(onlyTerminalFontVariable), QStringLiteral("1"));
        if (!environment.contains(QStringLiteral("BRISVANE_TEST_OUTPUT")))
            environment.insert(QStringLiteral("BRISVANE_TEST_OUTPUT"), TestEnvironment::outputDir());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("everyScriptDraws")});
        const bool finished = child.waitForFinished(120000);
        const QByteArray log = child.readAll();
        QVERIFY2(finished, log.constData());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, log.constData());
    }
};

BRISVANE_TEST_MAIN(TestTerminalScripts)
#include "tst_terminalscripts.moc"

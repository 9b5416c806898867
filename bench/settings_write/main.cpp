// The time one settings change takes to reach the file: UserDefaults::setInt
// on a settings file of a usual size (a few dozen keys and a custom-theme
// list), from the call to its return, when the file has been replaced. The
// file lives in a folder on the disk the program runs from (argument 1, or a
// new folder under the current one), since a write that reaches the disk
// costs what that disk costs; /tmp may be memory.
//
//     bench_settings_write [folder] [changes]

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(const std::vector<double>& sorted, double p)
{
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString parent = args.size() > 1 ? args.at(1) : QDir::currentPath();
    const int changes = args.size() > 2 ? args.at(2).toInt() : 200;
    QTemporaryDir dir(parent + QStringLiteral("/bench-settings-XXXXXX"));
    if (!dir.isValid() || changes <= 0) {
        std::fprintf(stderr, "no folder to write in under %s\n", qPrintable(parent));
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("Brisvane.conf"));
    UserDefaults defaults(path);
    for (int i = 0; i < 40; ++i)
        defaults.setString(QStringLiteral("key.%1").arg(i), QStringLiteral("value number %1").arg(i));
    defaults.setData(QStringLiteral("customThemes"), QByteArray(6000, 't'));

    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < changes; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!defaults.setInt(QStringLiteral("termFontSize"), 10 + i % 10))
            ++failures;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s %10s %10s %10s\n", "settings change", "p50 ms", "p90 ms", "max ms");
    std::printf("%-28s %10.3f %10.3f %10.3f\n", qPrintable(QStringLiteral("setInt x%1").arg(changes)),
                percentile(ms, 0.5), percentile(ms, 0.9), ms.back());
    std::printf("summary: settings change p50 %.3f ms, %d failed\n", percentile(ms, 0.5), failures);
    return failures == 0 ? 0 : 1;
}

/*
 * Turns the program's arguments into a CommandLineRequest, and converts such requests to and from
 * one compact JSON object. parse runs QCommandLineParser and stops at the first parser error, help
 * request, option conflict or exceeded bound. It resolves each positional argument to an absolute
 * path and then picks the action from the options. fromJson rebuilds a received request, accepting
 * only a known action name and a bounded array of absolute path strings. validate asks
 * FolderRequestQueue::existingFolders whether a folder action has any existing folder.
 */
#include "app/CommandLineRequest.h"

#include "app/FolderRequestQueue.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// The order matches Action's enumerators: actionName indexes this table by the enum's integer and
// fromJson turns a matching index back into an Action, so a new action needs its name at the same
// position.
const char* const actionNames[] = {"openWindow", "openFolders", "newTab", "newWindow"};
const QString usagePrefix = QStringLiteral("Usage: ");

// A path or file URL as an absolute, cleaned path; empty when it names no
// local file at all (another URL scheme).
QString absolutePath(const QString& argument, const QString& workingDirectory)
{
    QString path = argument;
    // Only text starting with "file:" (any case) is parsed as a URL; an invalid or non-local one
    // gives an empty result, which parse then skips.
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile())
            return {};
        path = url.toLocalFile();
    }
    if (path.isEmpty())
        return {};
    // A relative path is joined to the caller's folder, then cleaned: "docs/../src" from "/home/u"
    // becomes "/home/u/src".
    if (!QDir::isAbsolutePath(path))
        path = QDir(workingDirectory).filePath(path);
    return QDir::cleanPath(path);
}

} // namespace

QString CommandLineRequest::actionName(Action action)
{
    // Depends on actionNames holding one entry per Action, in enumerator order.
    return QString::fromLatin1(actionNames[int(action)]);
}

CommandLineParseResult CommandLineRequest::parse(const QStringList& arguments,
                                                     const QString& workingDirectory)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brisvane, an SSH terminal client."));
    const QCommandLineOption newTab(QStringLiteral("new-tab"),
                                    QStringLiteral("Open a local shell at the folder in a new tab."));
    const QCommandLineOption newWindow(QStringLiteral("new-window"),
                                       QStringLiteral("Open a local shell at the folder in a new window."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(newTab);
    parser.addOption(newWindow);
    parser.addOption(help);
    parser.addPositionalArgument(QStringLiteral("folders"), QStringLiteral("Folders to open a local shell at."),
                                 QStringLiteral("[DIR...]"));

    CommandLineParseResult result;
    // QCommandLineParser takes the first entry as the program name, so an empty list gets a name
    // entry and then parses as no options and no folders.
    if (!parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("brisvane")} : arguments)) {
        result.message = parser.errorText();
        // Usage errors exit with 2; help returns exit code 0 with no request.
        result.exitCode = 2;
        return result;
    }
    if (parser.isSet(help)) {
        // The parser names the program only once an application object
        // exists, which a start that just prints help never makes.
        QString text = parser.helpText();
        const QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
        // With help text "Usage: X [options] [DIR...]", nameEnd is the space after X, and the text
        // between the prefix and that space is replaced by the first argument's file name
        // ("/usr/bin/brisvane" gives "brisvane").
        const qsizetype nameEnd = text.indexOf(QLatin1Char(' '), usagePrefix.size());
        if (text.startsWith(usagePrefix) && nameEnd > 0)
            text.replace(usagePrefix.size(), nameEnd - usagePrefix.size(),
                         program.isEmpty() ? QStringLiteral("brisvane") : program);
        result.message = text;
        return result;
    }
    // Checked before any folder is looked at, so the conflict is reported even when no folder is
    // given.
    if (parser.isSet(newTab) && parser.isSet(newWindow)) {
        result.message = QStringLiteral("Use either --new-tab or --new-window, not both.");
        result.exitCode = 2;
        return result;
    }

    CommandLineRequest request;
    const QStringList positional = parser.positionalArguments();
    // The count is checked before any path is resolved.
    if (positional.size() > maxFolders) {
        result.message = QStringLiteral("Too many folders: at most %1 at once.").arg(maxFolders);
        result.exitCode = 2;
        return result;
    }
    for (const QString& argument : positional) {
        const QString path = absolutePath(argument, workingDirectory);
        // The length is measured after resolving, so a short relative argument can still exceed
        // the bound under a long working directory.
        if (path.size() > maxPathLength) {
            result.message = QStringLiteral("A folder path is too long.");
            result.exitCode = 2;
            return result;
        }
        if (!path.isEmpty())
            request.folders.append(path);
    }
    // The options win over the folder count, and the positional check counts raw arguments:
    // folders skipped as non-local still make the action openFolders, with a possibly empty list
    // that validate then refuses.
    if (parser.isSet(newTab))
        request.action = Action::newTab;
    else if (parser.isSet(newWindow))
        request.action = Action::newWindow;
    else if (!positional.isEmpty())
        request.action = Action::openFolders;
    else
        request.action = Action::openWindow;
    result.request = request;
    return result;
}

std::optional<QString> CommandLineRequest::validate() const
{
    // Only openWindow needs no folder; every other action needs at least one of its folders to
    // exist now.
    if (action == Action::openWindow)
        return std::nullopt;
    if (FolderRequestQueue::existingFolders(folders).isEmpty())
        return QString::fromUtf8(FolderRequestQueue::noFolderMessage);
    return std::nullopt;
}

QByteArray CommandLineRequest::toJson() const
{
    QJsonObject object;
    // The action travels by name, e.g. {"action":"newTab","folders":["/tmp"]}.
    object.insert(QStringLiteral("action"), actionName(action));
    object.insert(QStringLiteral("folders"), QJsonArray::fromStringList(folders));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CommandLineRequest> CommandLineRequest::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error or a top level that is not an object (an array, a scalar) gives no request.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue actionValue = object.value(QStringLiteral("action"));
    const QJsonValue foldersValue = object.value(QStringLiteral("folders"));
    if (!actionValue.isString() || !foldersValue.isArray())
        return std::nullopt;

    CommandLineRequest request;
    bool known = false;
    for (int i = 0; i < int(std::size(actionNames)); ++i) {
        if (actionValue.toString() == QLatin1String(actionNames[i])) {
            request.action = Action(i);
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    const QJsonArray array = foldersValue.toArray();
    // The same bounds as parse, so whatever parse produces survives a round trip; folders are
    // cleaned again here but not checked for existence.
    if (array.size() > maxFolders)
        return std::nullopt;
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return std::nullopt;
        const QString path = value.toString();
        // Only absolute paths: the sender resolves relative ones where they
        // have a meaning.
        if (path.isEmpty() || path.size() > maxPathLength || !QDir::isAbsolutePath(path))
            return std::nullopt;
        request.folders.append(QDir::cleanPath(path));
    }
    return request;
}

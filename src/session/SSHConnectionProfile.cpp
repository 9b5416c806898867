/*
 * Copies the connection fields out of a saved profile and decides which locale variables a session
 * asks the server for. localeEnvironment() collects LANG and every LC_* variable with a value,
 * then makes sure the one that decides the character set names UTF-8. expectedFingerprint()
 * reduces the trust flag and the stored fingerprint to a single optional value.
 */
#include "session/SSHConnectionProfile.h"

#include "model/ConnectionProfile.h"
#include "session/LocalShellService.h"

namespace {

// Whether a locale name (language_TERRITORY.codeset@modifier) names UTF-8.
bool namesUtf8(const QString& locale)
{
    const qsizetype dot = locale.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // Example: "de_DE.UTF-8@euro" gives the codeset "UTF-8". Anything after '@' is not part of the
    // codeset. A name with no dot, such as "C", is never UTF-8.
    QStringView codeset = QStringView(locale).sliced(dot + 1);
    codeset = codeset.left(codeset.indexOf(QLatin1Char('@')));
    // Both common spellings are accepted in any case, for example "en_US.utf8".
    return codeset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
        || codeset.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
}

bool isLocaleVariable(const QString& name)
{
    if (name == QLatin1String("LANG"))
        return true;
    // "LC_" on its own does not count. After the prefix only capital letters and '_' are allowed:
    // LC_CTYPE qualifies, LC_foo does not.
    if (!name.startsWith(QLatin1String("LC_")) || name.size() == 3)
        return false;
    for (const QChar c : QStringView(name).sliced(3)) {
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

} // namespace

SSHConnectionProfile SSHConnectionProfile::fromProfile(const ConnectionProfile& profile)
{
    SSHConnectionProfile result;
    result.host = profile.host();
    result.port = int(profile.port());
    result.hostKeyFingerprint = profile.hostKeyFingerprint();
    result.hostKeyTrusted = profile.hostKeyTrusted();
    result.environment = localeEnvironment(QProcessEnvironment::systemEnvironment(),
                                           LocalShellService::utf8LocaleName(QLocale::system()));
    return result;
}

QMap<QString, QString> SSHConnectionProfile::localeEnvironment(const QProcessEnvironment& local,
                                                               const QString& utf8Locale)
{
    QMap<QString, QString> variables;
    for (const QString& name : local.keys()) {
        const QString value = local.value(name);
        // Empty values are skipped, so an empty LC_ALL never becomes the deciding variable.
        if (isLocaleVariable(name) && !value.isEmpty())
            variables.insert(name, value);
    }
    QString deciding = QStringLiteral("LANG");
    // LC_ALL overrides LC_CTYPE, which overrides LANG. Example: with LANG=en_US.UTF-8 and
    // LC_CTYPE=C, LC_CTYPE decides and is replaced, while LANG is left unchanged.
    for (const char* name : {"LC_ALL", "LC_CTYPE"}) {
        if (variables.contains(QLatin1String(name))) {
            deciding = QLatin1String(name);
            break;
        }
    }
    // When none of them is set, LANG decides with an empty value. That is not UTF-8, so LANG is
    // added as utf8Locale.
    if (!namesUtf8(variables.value(deciding)))
        variables.insert(deciding, utf8Locale);
    return variables;
}

std::optional<QString> SSHConnectionProfile::expectedFingerprint() const
{
    // An empty stored fingerprint counts as none, even when the profile is marked trusted.
    if (hostKeyTrusted && hostKeyFingerprint && !hostKeyFingerprint->isEmpty())
        return hostKeyFingerprint;
    return std::nullopt;
}

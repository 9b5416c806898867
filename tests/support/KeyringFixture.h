#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// Helpers for tests that talk to the real Secret Service of the private
// D-Bus session scripts/test starts (an unlocked gnome-keyring).
namespace KeyringFixture {

// True when org.freedesktop.secrets has an owner on the session bus;
// otherwise `why` says what is missing.
bool secretServiceAvailable(QString* why = nullptr);

// An account name no other test run uses: prefix + "." + a new UUID.
QString uniqueAccount(const QString& prefix);

// How many of the program's items `secret-tool search` finds for the account
// with the given synchronizable value; -1 when secret-tool failed. Nothing of
// its output (which holds the secrets) is printed.
int secretToolCount(const QString& account, bool synchronizable);

// The labels (what keyring managers show) of the account's items.
QStringList secretToolLabels(const QString& account, bool synchronizable);

// How many of the program's items carry the access group; -1 on failure.
int secretToolGroupCount(const QString& accessGroup);

// Runs `ssh-keygen` to make a private key in `directory` and returns its
// text; `extraArgs` choose the type and format (e.g. {"-t", "rsa", "-m",
// "PEM"}). Empty on failure.
QString generatePrivateKey(const QString& directory, const QStringList& extraArgs,
                           const QString& passphrase);

// Waits for a future and returns the exception of type E it ended with, if
// any (other exceptions propagate).
template <typename E, typename T>
std::optional<E> failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace KeyringFixture

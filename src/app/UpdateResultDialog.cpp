/*
 * Builds the message box that reports one update check result. The result's status picks the icon,
 * the headline and the detail text. An available update whose release page is an http(s) address
 * also gets a button that opens that page. Every label is then forced to plain text, and the box
 * is sized to its text. show() wraps create() and opens the box without waiting for it to close.
 */
#include "app/UpdateResultDialog.h"

#include "widgets/AlertSizing.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

QMessageBox* UpdateResultDialog::create(const UpdateCheckResult& result, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    // Callers never delete the box: Qt frees it when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setTextFormat(Qt::PlainText);
    switch (result.status) {
    case UpdateCheckResult::Status::updateAvailable:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("A new version of Brisvane is available."));
        // Only a valid http or https address is shown and gets a button. Any other page, or none,
        // leaves just the version line.
        if (result.releasePage.isValid()
            && (result.releasePage.scheme() == QLatin1String("http")
                || result.releasePage.scheme() == QLatin1String("https"))) {
            // The address on a line of its own, after a first line of our own
            // text, so the box never reads it as markup.
            box->setInformativeText(QStringLiteral("Brisvane %1 is available; you have %2.\n\n%3")
                                        .arg(result.latestVersion, result.currentVersion,
                                             result.releasePage.toString(QUrl::FullyEncoded)));
            QPushButton* open = box->addButton(QString::fromUtf8(releasePageButtonTitle), QMessageBox::ActionRole);
            // The address is copied into the lambda by value, because the result passed in may be
            // gone by the time the button is clicked.
            const QUrl page = result.releasePage;
            QObject::connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
        } else {
            box->setInformativeText(QStringLiteral("Brisvane %1 is available; you have %2.")
                                        .arg(result.latestVersion, result.currentVersion));
        }
        break;
    case UpdateCheckResult::Status::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You're up to date."));
        box->setInformativeText(
            QStringLiteral("Brisvane %1 is the newest version available.").arg(result.currentVersion));
        break;
    case UpdateCheckResult::Status::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Brisvane could not check for updates."));
        box->setInformativeText(result.errorDescription);
        break;
    }
    box->addButton(QMessageBox::Ok);
    // Versions and errors come from the network: plain in every label.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // Sizing comes after all texts, the buttons and the plain-text switch, so it measures what the
    // box will actually show.
    AlertSizing::fitToText(box);
    return box;
}

QMessageBox* UpdateResultDialog::show(const UpdateCheckResult& result, QWidget* parent)
{
    QMessageBox* box = create(result, parent);
    // open() shows the box modal to its parent window and returns at once; the caller gets the box
    // to connect to or inspect.
    box->open();
    return box;
}

#pragma once

// Set-ups the tests of the connection sheet share: typing into its fields,
// and a sheet whose Save writes a real profile store.

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "model/KeychainService.h"
#include "platform/ObjectStore.h"
#include "support/ProfileStoreFiles.h"
#include "support/SshdFixture.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

// Replaces the text of the sheet's field named `field` with `text`, typed.
inline void typeInto(ConnectionEditorSheet& sheet, const char* field, const QString& text)
{
    auto* edit = sheet.findChild<QLineEdit*>(QLatin1String(field));
    QVERIFY2(edit, field);
    edit->selectAll();
    edit->del();
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

// Shows the sheet and fills a new entry for the test server's address,
// signing in with its password.
inline void fillServerEntry(ConnectionEditorSheet& sheet, const QString& name, const SshdFixture& sshd)
{
    sheet.show();
    typeInto(sheet, "nameField", name);
    typeInto(sheet, "hostField", sshd.host());
    typeInto(sheet, "portField", QString::number(sshd.port()));
    typeInto(sheet, "usernameField", SshdFixture::username());
    typeInto(sheet, "passwordField", SshdFixture::password());
}

// The Save of a sheet that edits a profile already in `store`: it writes the store.
inline ConnectionEditorSheet::SaveAction savingStore(ObjectStore& store)
{
    return [&store](const ConnectionProfilePtr&) {
        store.save();
        return true;
    };
}

// A sheet for a new connection that saves through the list model of a new,
// empty store, its password going to the keyring.
struct NewConnectionSheet
{
    std::unique_ptr<ObjectStore> store;
    KeychainService keychain;
    ConnectionListModel model;
    ConnectionEditorSheet sheet;

    explicit NewConnectionSheet(ProfileStoreFiles& files)
        : store(files.freshStore())
        , model(*store, &keychain)
        , sheet(nullptr, [this](const ConnectionProfilePtr& p) { return model.saveProfile(p); })
    {
        model.loadProfiles();
        sheet.setKeychain(&keychain);
    }
};

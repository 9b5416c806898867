#pragma once

#include <QHBoxLayout>

class QPushButton;

// The row under a settings sheet: "Cancel" ("cancelButton") and the sheet's
// confirming button, the default one, at the trailing edge. The caller adds
// the row to the sheet's layout and connects the buttons.
class SheetButtonBar : public QHBoxLayout
{
    Q_OBJECT
public:
    SheetButtonBar(const QString& confirmText, const QString& confirmObjectName, QWidget* parent);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

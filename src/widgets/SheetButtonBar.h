#pragma once

#include <QHBoxLayout>

class QPushButton;

// The row under a sheet: "Cancel" ("cancelButton") and the sheet's
// confirming button, the default one, at the trailing edge. The caller adds
// the row to the sheet's layout and connects the buttons.
class SheetButtonBar : public QHBoxLayout
{
    Q_OBJECT
public:
    SheetButtonBar(const QString& confirmText, const QString& confirmObjectName, QWidget* parent);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

    struct Buttons
    {
        QPushButton* cancel;
        QPushButton* confirm;
    };
    // Adds the two buttons to the end of a row the caller laid out itself.
    static Buttons addButtons(QHBoxLayout* row, const QString& confirmText, const QString& confirmObjectName,
                              QWidget* parent);

private:
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

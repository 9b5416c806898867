#pragma once

#include "widgets/SymbolIcon.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A centred message for a place that has nothing to show yet: a large
// symbol, a title, a short description and optional buttons below.
class ContentUnavailableView : public QWidget
{
    Q_OBJECT
public:
    ContentUnavailableView(SymbolIcon::Name symbol, const QString& title, const QString& description,
                           QWidget* parent = nullptr);

    QString title() const;
    QString description() const;

    // Adds a button to the row below the description, in the order of calls.
    QPushButton* addButton(const QString& text);
    QList<QPushButton*> buttons() const { return m_buttons; }

    // Fills the whole area with a fixed colour and draws the texts in light
    // colours over it (for dark fills that do not follow the palette).
    void setFillColor(const QColor& color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColors();

    SymbolIcon::Name m_symbol;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QList<QPushButton*> m_buttons;
    std::optional<QColor> m_fill;
};

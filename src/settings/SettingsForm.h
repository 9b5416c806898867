#pragma once

#include <QGroupBox>
#include <QScrollArea>
#include <QString>

class QFormLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The scrolling, grouped form every settings tab is built from: sections
// with a header, right-aligned row labels beside their controls, and an
// optional footer in the secondary text colour under a section. The window
// colour fills the whole form.
class SettingsForm : public QScrollArea
{
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // A new section at the bottom; its rows go into the returned layout.
    QFormLayout* addSection(const QString& header, const QString& objectName = QString());
    // The footer of the section added last.
    QLabel* addFooter(const QString& text);
    // A widget of its own (a list, a placeholder) at the bottom.
    void addWidget(QWidget* widget, int stretch = 0);
    // Ends the form: what follows is empty space.
    void addStretch();

    QGroupBox* lastSection() const { return m_lastSection; }

    // Gives the row labels of every section one width, so the controls of
    // all sections line up. Done when the form is first shown.
    void alignLabels();

    // A label in the secondary text colour, word-wrapped, plain text.
    static QLabel* secondaryLabel(const QString& text, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_body;
    bool m_aligned = false;
    QVBoxLayout* m_layout;
    QGroupBox* m_lastSection = nullptr;
};

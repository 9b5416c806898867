/*
 * Builds a window-modal dialog with one labelled line edit per placeholder name and a read-only
 * preview of the snippet's content filled with the values typed so far. Each edit writes its text
 * into m_values under its name, and refresh then recomputes the preview and whether Insert is
 * enabled. Confirmation, by the button or by Return in the last field, passes the filled text to
 * the stored action and accepts the dialog. showEvent clears the values and fields, so each
 * showing starts blank.
 */
#include "snippets/PlaceholderFillView.h"

#include "snippets/RoundedPanel.h"
#include "snippets/SnippetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace S = SnippetStyle;

PlaceholderFillView::PlaceholderFillView(CommandSnippetPtr snippet, ConfirmAction onConfirm, QWidget* parent)
    : QDialog(parent)
    , m_snippet(std::move(snippet))
    , m_onConfirm(std::move(onConfirm))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(m_snippet ? m_snippet->title() : QString());
    setMinimumSize(460, 320);
    resize(500, 360);
    if (m_snippet)
        m_names = m_snippet->placeholders();
    const S::SheetFrame frame = S::sheetFrame(this, m_snippet ? m_snippet->title() : QString(), QStringLiteral("Insert"));
    m_cancel = frame.bar.cancel;
    m_insert = frame.bar.confirm;
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_insert, &QPushButton::clicked, this, &PlaceholderFillView::fillAndConfirm);
    QWidget* body = frame.body;
    QVBoxLayout* column = frame.column;

    // Values: one row per name.
    RoundedPanel* box = S::section(QStringLiteral("FILL IN VALUES"), S::controlBackground(palette()), column, body);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_names.size(); ++i) {
        const QString name = m_names.at(i);
        auto* row = new QWidget(box);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(12);
        QLabel* nameLabel = S::textLabel(name, S::font(13), S::secondaryLabel(palette()), row);
        nameLabel->setFixedWidth(88);
        nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(nameLabel);
        QLineEdit* field = S::plainLineEdit(QString(), 13, row);
        field->setObjectName(QStringLiteral("placeholderField"));
        line->addWidget(field, 1);
        // The name is captured by value for each row. Two fields with the same name would write to
        // the same entry in m_values.
        connect(field, &QLineEdit::textChanged, this, [this, name](const QString& text) {
            m_values.insert(name, text);
            refresh();
        });
        // The captured position i matches the field's index in m_fields, because a field is
        // appended in the same loop pass that connects it.
        connect(field, &QLineEdit::returnPressed, this, [this, i] { submitField(i); });
        rows->addWidget(row);
        // Dividers go only between rows, so n names give n - 1 dividers. 114 equals the 14-px left
        // margin plus the 88-px label plus the 12-px spacing, which is where each field begins.
        if (i + 1 < m_names.size())
            rows->addWidget(S::divider(box, 114));
        m_fields.append(field);
        m_labels.append(nameLabel);
    }

    // The preview of what will be sent.
    RoundedPanel* previewBox = S::section(QStringLiteral("PREVIEW"), S::windowBackground(palette()), column, body);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(14, 14, 14, 14);
    m_preview = S::textLabel(QString(), S::monospacedFont(13), S::label(palette()), previewBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setWordWrap(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    previewLayout->addWidget(m_preview);
    column->addStretch(1);
    // Brings the preview and the Insert state in line with the empty value set before the dialog
    // is first shown.
    refresh();
}

PlaceholderFillView::~PlaceholderFillView() = default;

bool PlaceholderFillView::allPlaceholdersFilled() const
{
    // The check runs against m_names, not against the fields, so it follows the snippet's
    // placeholder list.
    return CommandSnippet::allPlaceholdersFilled(m_names, m_values);
}

QString PlaceholderFillView::filledContent() const
{
    return m_snippet ? m_snippet->filledContent(m_values) : QString();
}

void PlaceholderFillView::submitField(int index)
{
    // Return in any field but the last only moves the focus. For example, with three names, Return
    // in field 0 focuses field 1, and only field 2 can confirm.
    if (index + 1 < m_fields.size()) {
        m_fields.at(index + 1)->setFocus(Qt::TabFocusReason);
        return;
    }
    if (allPlaceholdersFilled())
        fillAndConfirm();
}

void PlaceholderFillView::fillAndConfirm()
{
    // Checked again here so that neither the button nor submitField can hand over partly filled
    // text.
    if (!allPlaceholdersFilled())
        return;
    const QString text = filledContent();
    // The action is optional. Without one, the dialog still accepts and closes.
    if (m_onConfirm)
        m_onConfirm(text);
    accept();
}

void PlaceholderFillView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every showing starts empty, with the focus in the first field.
    for (int i = 0; i < m_names.size(); ++i) {
        // The value is reset directly because the blocker silences each field while it is cleared,
        // so the textChanged lambdas that update m_values never run.
        m_values.insert(m_names.at(i), QString());
        const QSignalBlocker blocker(m_fields.at(i));
        m_fields.at(i)->clear();
    }
    refresh();
    // With no placeholders there are no fields, so nothing takes the focus.
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus(Qt::OtherFocusReason);
}

void PlaceholderFillView::refresh()
{
    // Both outputs are recomputed from m_values alone, so the order in which the fields were
    // edited does not matter.
    m_preview->setText(filledContent());
    S::setConfirmEnabled(m_insert, allPlaceholdersFilled());
}

#include "snippets/PlaceholderFillView.h"

#include "snippets/RoundedPanel.h"
#include "snippets/SnippetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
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
    S::setBackground(this, S::windowBackground(palette()));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    const S::SheetBar bar = S::sheetBar(m_snippet ? m_snippet->title() : QString(), QStringLiteral("Insert"), this);
    m_cancel = bar.cancel;
    m_insert = bar.confirm;
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_insert, &QPushButton::clicked, this, &PlaceholderFillView::fillAndConfirm);
    root->addWidget(bar.bar);
    root->addWidget(S::divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    S::setBackground(body, S::windowBackground(palette()));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    // Values: one row per name.
    auto* values = new QVBoxLayout;
    values->setSpacing(6);
    values->addWidget(S::caption(QStringLiteral("FILL IN VALUES"), body));
    auto* box = new RoundedPanel(S::controlBackground(palette()), S::separator(palette()), 10, body);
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
        auto* field = new QLineEdit(row);
        field->setFrame(false);
        field->setObjectName(QStringLiteral("placeholderField"));
        field->setFont(S::font(13));
        line->addWidget(field, 1);
        connect(field, &QLineEdit::textChanged, this, [this, name](const QString& text) {
            m_values.insert(name, text);
            refresh();
        });
        connect(field, &QLineEdit::returnPressed, this, [this, i] { submitField(i); });
        rows->addWidget(row);
        if (i + 1 < m_names.size())
            rows->addWidget(S::divider(box, 114));
        m_fields.append(field);
        m_labels.append(nameLabel);
    }
    values->addWidget(box);
    column->addLayout(values);

    // The preview of what will be sent.
    auto* previewSection = new QVBoxLayout;
    previewSection->setSpacing(6);
    previewSection->addWidget(S::caption(QStringLiteral("PREVIEW"), body));
    auto* previewBox = new RoundedPanel(S::windowBackground(palette()), S::separator(palette()), 10, body);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(14, 14, 14, 14);
    m_preview = S::textLabel(QString(), S::monospacedFont(13), S::label(palette()), previewBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setWordWrap(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    previewLayout->addWidget(m_preview);
    previewSection->addWidget(previewBox);
    column->addLayout(previewSection);
    column->addStretch(1);

    scroll->setWidget(body);
    root->addWidget(scroll, 1);
    refresh();
}

PlaceholderFillView::~PlaceholderFillView() = default;

bool PlaceholderFillView::allPlaceholdersFilled() const
{
    return CommandSnippet::allPlaceholdersFilled(m_names, m_values);
}

QString PlaceholderFillView::filledContent() const
{
    return m_snippet ? m_snippet->filledContent(m_values) : QString();
}

void PlaceholderFillView::submitField(int index)
{
    if (index + 1 < m_fields.size()) {
        m_fields.at(index + 1)->setFocus(Qt::TabFocusReason);
        return;
    }
    if (allPlaceholdersFilled())
        fillAndConfirm();
}

void PlaceholderFillView::fillAndConfirm()
{
    if (!allPlaceholdersFilled())
        return;
    const QString text = filledContent();
    if (m_onConfirm)
        m_onConfirm(text);
    accept();
}

void PlaceholderFillView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every showing starts empty, with the focus in the first field.
    for (int i = 0; i < m_names.size(); ++i) {
        m_values.insert(m_names.at(i), QString());
        const QSignalBlocker blocker(m_fields.at(i));
        m_fields.at(i)->clear();
    }
    refresh();
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus(Qt::OtherFocusReason);
}

void PlaceholderFillView::refresh()
{
    m_preview->setText(filledContent());
    S::setConfirmEnabled(m_insert, allPlaceholdersFilled());
}

/*
 * Builds and runs the snippet sheet. buildUi lays out the name and tags card, the command editor,
 * the placeholder note and the syntax tip. showEvent puts the given snippet's values in once, on
 * the first show. refresh runs on every change to the name or the command: it sets the Save button
 * from canSave and updates the placeholder note. save edits the snippet in place or adds one
 * through the store and closes on success; otherwise it shows the store's message in a single
 * reused alert. reject undoes a failed edit before closing.
 */
#include "snippets/AddEditSnippetView.h"

#include "model/SnippetsStore.h"
#include "platform/ObjectStore.h"
#include "snippets/RoundedPanel.h"
#include "snippets/SnippetStyle.h"
#include "widgets/SymbolIcon.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>

namespace S = SnippetStyle;

namespace {

bool isBlank(QChar c)
{
    // Only the tab and the Unicode space separators count as blanks. Line feeds and other control
    // characters do not, so trimming never removes line breaks.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// A labelled row of the SNIPPET card: the label in a 50 px column against
// its trailing edge, then the field.
QWidget* fieldRow(const QString& label, QWidget* field, QWidget* parent)
{
    // The row's 14 px side margins and 12 px spacing together with the fixed label width decide
    // where each field starts.
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    QLabel* text = S::textLabel(label, S::font(13), S::secondaryLabel(parent->palette()), row);
    // A fixed 50 px label column keeps the Name and Tags fields aligned on the same left edge.
    text->setFixedWidth(50);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(text);
    field->setParent(row);
    // Stretch 1 hands the field all the width the label leaves.
    line->addWidget(field, 1);
    return row;
}

} // namespace

AddEditSnippetView::AddEditSnippetView(SnippetsStore& store, CommandSnippetPtr snippet, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_snippet(std::move(snippet))
{
    // Window-modal blocks only the parent window while the sheet is open.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(isEditing() ? QStringLiteral("Edit Snippet") : QStringLiteral("New Snippet"));
    setMinimumSize(480, 420);
    resize(520, 600);
    buildUi();
    // At this point the fields are empty, so refresh leaves Save off and hides the note; the
    // stored values arrive later, in showEvent.
    refresh();
}

AddEditSnippetView::~AddEditSnippetView() = default;

void AddEditSnippetView::buildUi()
{
    const S::SheetFrame frame = S::sheetFrame(this, windowTitle(), QStringLiteral("Save"));
    m_cancel = frame.bar.cancel;
    m_save = frame.bar.confirm;
    m_sheetTitle = frame.bar.title;
    // Cancel is connected to the overridden reject, so a cancel also rolls back a failed edit and
    // closes any open alert.
    connect(m_cancel, &QPushButton::clicked, this, &AddEditSnippetView::reject);
    connect(m_save, &QPushButton::clicked, this, &AddEditSnippetView::save);
    QWidget* body = frame.body;
    QVBoxLayout* column = frame.column;

    // SNIPPET: name and tags.
    RoundedPanel* card = S::section(QStringLiteral("SNIPPET"), S::controlBackground(palette()), column, body);
    auto* cardRows = new QVBoxLayout(card);
    cardRows->setContentsMargins(0, 0, 0, 0);
    cardRows->setSpacing(0);
    m_titleField = S::plainLineEdit(QStringLiteral("Deploy to production"), 13, card);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    cardRows->addWidget(fieldRow(QStringLiteral("Name"), m_titleField, card));
    cardRows->addWidget(S::divider(card, 78));
    m_tagsField = S::plainLineEdit(QStringLiteral("deploy, rsync (comma-separated)"), 13, card);
    m_tagsField->setObjectName(QStringLiteral("tagsField"));
    cardRows->addWidget(fieldRow(QStringLiteral("Tags"), m_tagsField, card));

    // COMMAND: the text as it will be sent.
    RoundedPanel* editorBox = S::section(QStringLiteral("COMMAND"), S::controlBackground(palette()), column, body);
    auto* editorLayout = new QVBoxLayout(editorBox);
    editorLayout->setContentsMargins(12, 12, 12, 12);
    m_contentEditor = new QPlainTextEdit(editorBox);
    m_contentEditor->setObjectName(QStringLiteral("contentEditor"));
    m_contentEditor->setFrameShape(QFrame::NoFrame);
    m_contentEditor->setFont(S::monospacedFont(13));
    // With this off, Tab types a tab character into the command instead of moving the focus.
    m_contentEditor->setTabChangesFocus(false);
    QPalette editorPalette = m_contentEditor->palette();
    // A transparent base and no auto-filled viewport let the section's own background show through
    // the editor.
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_contentEditor->setPalette(editorPalette);
    m_contentEditor->viewport()->setAutoFillBackground(false);
    // 140 high with its inset (at least 120); longer commands scroll inside.
    m_contentEditor->setFixedHeight(116);
    editorLayout->addWidget(m_contentEditor);

    // The note on the placeholders the command holds.
    const QColor accent = S::accent(palette());
    auto* note = new RoundedPanel(S::withOpacity(accent, 0.08), S::withOpacity(accent, 0.2), 10, body);
    note->setObjectName(QStringLiteral("placeholderNote"));
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(12, 12, 12, 12);
    noteLayout->setSpacing(8);
    auto* noteHead = new QHBoxLayout;
    noteHead->setSpacing(6);
    auto* braces = new QLabel(note);
    braces->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::curlyBraces, 14, accent, devicePixelRatioF()));
    noteHead->addWidget(braces);
    noteHead->addWidget(S::textLabel(QStringLiteral("Placeholders detected"), S::font(12, QFont::Medium), accent, note));
    noteHead->addStretch(1);
    noteLayout->addLayout(noteHead);
    m_placeholderText = S::textLabel(QString(), S::font(12), S::secondaryLabel(palette()), note);
    m_placeholderText->setObjectName(QStringLiteral("placeholderNoteText"));
    m_placeholderText->setWordWrap(true);
    noteLayout->addWidget(m_placeholderText);
    // The note is kept so refresh can hide it while the command holds no placeholders.
    m_placeholderNote = note;
    column->addWidget(note);

    // The tip on the placeholder syntax.
    auto* tip = new RoundedPanel(S::windowBackground(palette()), QColor(), 8, body);
    auto* tipLayout = new QVBoxLayout(tip);
    tipLayout->setContentsMargins(10, 10, 10, 10);
    tipLayout->setSpacing(4);
    tipLayout->addWidget(S::textLabel(QStringLiteral("TIP"), S::font(10, QFont::DemiBold), S::tertiaryLabel(palette()), tip));
    QLabel* tipText = S::textLabel(QStringLiteral("Use {{placeholder}} syntax for values that vary. Example: "
                                                  "rsync -avz ./dist {{user}}@{{host}}:/var/www/"),
                                   S::font(11), S::tertiaryLabel(palette()), tip);
    tipText->setWordWrap(true);
    tipLayout->addWidget(tipText);
    column->addWidget(tip);
    column->addStretch(1);

    // Tag edits are not connected, since they affect neither canSave nor the placeholder note.
    connect(m_titleField, &QLineEdit::textChanged, this, &AddEditSnippetView::refresh);
    connect(m_contentEditor, &QPlainTextEdit::textChanged, this, &AddEditSnippetView::refresh);
}

QString AddEditSnippetView::trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool AddEditSnippetView::canSave(const QString& title, const QString& content)
{
    // For example, a name of a single space fails even when the command has text, because trimming
    // leaves it empty.
    return !trimmedBlanks(title).isEmpty() && !trimmedBlanks(content).isEmpty();
}

QStringList AddEditSnippetView::parsedTags(const QString& tagsText)
{
    QStringList tags;
    // SkipEmptyParts drops the empty pieces of ",,", and the emptiness check drops pieces that
    // were blanks only. For example, "deploy, , rsync,deploy" gives deploy, rsync, deploy.
    for (const QString& piece : tagsText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = trimmedBlanks(piece);
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

bool AddEditSnippetView::canSave() const
{
    // This goes through content(), so Save is judged on exactly the text a save would write.
    return canSave(m_titleField->text(), content());
}

QStringList AddEditSnippetView::parsedTags() const
{
    return parsedTags(m_tagsField->text());
}

QString AddEditSnippetView::content() const
{
    // The raw text keeps no-break spaces and line separators as typed; only
    // the document's paragraph breaks stand for line feeds.
    const QString raw = m_contentEditor->document()->toRawText();
    // A document cannot hold a carriage return or a paragraph separator of
    // its own: a command left untouched is saved exactly as it was stored.
    if (m_snippet && m_loadedText && raw == *m_loadedText)
        return m_snippet->content();
    // Each paragraph break of the document becomes a line feed. For example, typing "a", Return,
    // "b" gives raw text with U+2029 between the letters, which is returned as "a\nb".
    QString text = raw;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QStringList AddEditSnippetView::detectedPlaceholders() const
{
    // The placeholders come from the same converted text that would be saved, so the note lists
    // what the stored command will hold.
    return CommandSnippet::placeholders(content());
}

void AddEditSnippetView::showEvent(QShowEvent* event)
{
    // The base class handles the show first; loading then happens once.
    QDialog::showEvent(event);
    // Loaded when first shown, not when built.
    if (m_loaded)
        return;
    // The flag is set before loading, so a later show does not overwrite what the user has typed.
    m_loaded = true;
    if (m_snippet) {
        m_titleField->setText(m_snippet->title());
        m_contentEditor->setPlainText(m_snippet->content());
        // Capturing the document's raw text right after setPlainText gives content() the
        // document's own form of the stored command to compare with.
        m_loadedText = m_contentEditor->document()->toRawText();
        // Joining with ", " lets parsedTags rebuild the same list from this line for tags that
        // hold no comma and no edge blanks.
        m_tagsField->setText(m_snippet->tags().join(QStringLiteral(", ")));
    }
    // The name field takes the focus in both modes.
    m_titleField->setFocus(Qt::OtherFocusReason);
    refresh();
}

void AddEditSnippetView::refresh()
{
    // refresh reads canSave and the detected placeholders again on every call.
    S::setConfirmEnabled(m_save, canSave());
    const QStringList names = detectedPlaceholders();
    // The note is hidden when no placeholder is found, while its text is still rewritten each
    // time.
    m_placeholderNote->setVisible(!names.isEmpty());
    m_placeholderText->setText(QStringLiteral("When inserted, you'll be prompted to fill in: ")
                               + names.join(QStringLiteral(", ")));
}

void AddEditSnippetView::save()
{
    // save() is public and can be called while the button is off, so the rule is checked again
    // here.
    if (!canSave())
        return;
    // Only the name is trimmed; the command is kept exactly as typed.
    const QString title = trimmedBlanks(m_titleField->text());
    const QString content = this->content();
    const QStringList tags = parsedTags();
    bool saved = false;
    if (m_snippet) {
        m_snippet->setTitle(title);
        m_snippet->setContent(content);
        m_snippet->setTags(tags);
        // Editing stamps the update time in UTC, on the snippet object itself, before the store
        // writes.
        m_snippet->setUpdatedAt(QDateTime::currentDateTimeUtc());
        // When the write fails, the shared snippet already holds the new values; the flag marks
        // them for rollback in reject, and a later successful save clears it.
        saved = m_store.saveSnippets();
        m_hasPendingFailedEdit = !saved;
    } else {
        // A failed add leaves no snippet to roll back, so the flag stays as it was.
        saved = m_store.addSnippet(title, content, tags);
    }
    if (saved) {
        accept();
        return;
    }
    // With no message from the store, the fixed fallback is shown. The store's error is then
    // cleared, since the alert now carries it.
    setSaveError(m_store.persistenceError().value_or(notSavedFallback));
    m_store.setPersistenceError(std::nullopt);
}

void AddEditSnippetView::reject()
{
    // Only edit mode can set the flag.
    if (m_hasPendingFailedEdit && m_snippet) {
        // The edit never reached the file: put the stored values back so
        // that no later save of the shared context writes it.
        m_store.modelContext().rollback(m_snippet);
        m_hasPendingFailedEdit = false;
    }
    // An open alert is closed before the sheet, with Cancel as its result.
    if (m_alert)
        m_alert->done(QMessageBox::Cancel);
    QDialog::reject();
}

void AddEditSnippetView::setSaveError(const std::optional<QString>& message)
{
    m_saveError = message;
    // An empty message clears the error and closes any alert still open.
    if (!message) {
        if (m_alert)
            m_alert->done(QMessageBox::Cancel);
        return;
    }
    // A second failure while the alert is up only swaps its message, so alerts never stack.
    if (m_alert) {
        S::setAlertMessage(m_alert, *message);
        return;
    }
    QMessageBox* box = S::alert(notSavedTitle, *message, this);
    // However the alert closes, the error is gone with it.
    connect(box, &QMessageBox::finished, this, [this] {
        m_saveError.reset();
        m_alert = nullptr;
    });
    m_alert = box;
    // open() shows the alert without blocking, so save returns at once.
    box->open();
}

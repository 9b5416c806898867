/*
 * Builds the theme picker: a toolbar with Import and New Theme buttons over a scrolling list of
 * built-in rows, made once, and custom rows, rebuilt from the ThemeStore whenever its custom
 * themes change. Clicking a row asks the store to select that theme, and the store's selection
 * signal moves the checks through updateChecks. Edit, export, import and delete all go through the
 * store; a failed write raises a window-modal alert. The editor sheet, the file dialog and the
 * alert are opened without blocking, one of each at a time, and each is remembered in a member so
 * a newer one can replace it.
 */
#include "settings/ThemePickerView.h"

#include "model/ThemeStore.h"
#include "platform/WholeFile.h"
#include "settings/CustomThemeEditorSheet.h"
#include "settings/ThemeRow.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rows on a rounded card in the control background colour, with hairlines
// between them.
class RowGroup : public QWidget
{
public:
    // The 4-pixel top and bottom margins keep the first and last rows off the rounded edge, and
    // the 1-pixel spacing leaves a gap for each hairline drawn in paintEvent.
    explicit RowGroup(QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Insetting by half a pixel puts the 1-pixel outline on pixel centres so it stays sharp;
        // the corners have an 8-pixel radius.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, palette().color(QPalette::Base));
        QColor line = palette().color(QPalette::PlaceholderText);
        line.setAlphaF(0.25);
        p.setPen(QPen(line, 1));
        p.drawPath(shape);
        // A hairline under every row but the last, from the name onwards.
        const QList<ThemeRow*> rows = findChildren<ThemeRow*>(QString(), Qt::FindDirectChildrenOnly);
        for (ThemeRow* row : rows) {
            const int bottom = row->geometry().bottom() + 1;
            // The last row ends just above the 4-pixel bottom margin, so its line is skipped. With
            // a height of 200, the last row's geometry bottom is 195, so bottom is 196 and 196 + 4
            // >= 199; a row ending at 149 gives 150 + 4 < 199, so its line is drawn at 150.5.
            if (bottom + 4 >= height() - 1)
                continue;
            p.drawLine(QPointF(12 + ThemeRow::swatchWidth + 12, bottom + 0.5), QPointF(width() - 12, bottom + 0.5));
        }
    }
};

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    // Section headers use the muted placeholder-text colour in a demi-bold weight, indented by 4
    // pixels.
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(4, 0, 0, 0);
    return label;
}

enum class ToolbarSymbol { importFile, plus };

// The toolbar's line symbols, drawn so they look the same with or without a
// desktop icon theme, in the palette's text colour.
QIcon toolbarIcon(ToolbarSymbol symbol, const QColor& color)
{
    constexpr int size = 16;
    // A 32 by 32 pixmap at a device pixel ratio of 2 is 16 by 16 logical units, so the coordinates
    // below are in a 16-unit box and stay crisp on high-density screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (symbol == ToolbarSymbol::plus) {
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    } else {
        // An arrow down into an open box.
        p.drawLine(QPointF(8, 1.5), QPointF(8, 9.5));
        QPainterPath head;
        head.moveTo(5, 6.5);
        head.lineTo(8, 9.5);
        head.lineTo(11, 6.5);
        p.drawPath(head);
        QPainterPath box;
        box.moveTo(5.5, 5);
        box.lineTo(2.5, 5);
        box.lineTo(2.5, 14.5);
        box.lineTo(13.5, 14.5);
        box.lineTo(13.5, 5);
        box.lineTo(10.5, 5);
        p.drawPath(box);
    }
    return QIcon(pixmap);
}

QToolButton* toolbarButton(const QString& text, const QString& help, const QIcon& icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(help);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    return button;
}

// A name that works as a file name: no folder separators or control
// characters, not hidden, never empty.
QString exportFileName(const QString& themeName)
{
    QString name;
    // Slashes, backslashes and control characters each become a hyphen, so "Solar/Dark" gives
    // "Solar-Dark.json".
    for (const QChar c : themeName)
        name.append(c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
                        ? QLatin1Char('-')
                        : c);
    name = name.trimmed();
    // Leading dots are stripped after trimming, so "  .hidden" becomes "hidden.json", while "..."
    // and an all-space name end up empty and fall back to "Theme.json".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("Theme");
    return name + QStringLiteral(".json");
}

QString startFolder()
{
    // Dialogs start in the Documents folder when it exists, otherwise in the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

ThemePickerView::ThemePickerView(ThemeStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("themePicker"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 8);
    bar->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Terminal Theme"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);
    bar->addWidget(title);
    bar->addStretch(1);
    // The buttons start with an empty icon; updateIcons at the end of the constructor draws them
    // in the palette's colour.
    m_importButton = toolbarButton(QStringLiteral("Import"), QStringLiteral("Import theme from JSON"),
                                   QIcon(), this);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    bar->addWidget(m_importButton);
    m_newButton = toolbarButton(QStringLiteral("New Theme"), QStringLiteral("Create custom theme"),
                                QIcon(), this);
    m_newButton->setObjectName(QStringLiteral("newThemeButton"));
    bar->addWidget(m_newButton);
    root->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(20, 4, 20, 20);
    list->setSpacing(6);

    list->addWidget(sectionHeader(QStringLiteral("Built-In"), content));
    auto* builtInGroup = new RowGroup(content);
    // Built-in rows are made once and never rebuilt; only the custom section follows the store's
    // changes.
    for (const TerminalTheme& theme : TerminalTheme::builtInThemes()) {
        ThemeRow* row = makeRow(theme, builtInGroup);
        builtInGroup->layout()->addWidget(row);
        m_builtInRows.append(row);
    }
    list->addWidget(builtInGroup);

    list->addSpacing(12);
    m_customHeader = sectionHeader(QStringLiteral("Custom"), content);
    list->addWidget(m_customHeader);
    m_customGroup = new RowGroup(content);
    m_customGroup->setObjectName(QStringLiteral("customSection"));
    // RowGroup's constructor always installs a QVBoxLayout, so this cast holds.
    m_customLayout = static_cast<QVBoxLayout*>(m_customGroup->layout());
    list->addWidget(m_customGroup);
    list->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    connect(m_importButton, &QToolButton::clicked, this, &ThemePickerView::chooseImportFile);
    connect(m_newButton, &QToolButton::clicked, this, &ThemePickerView::newTheme);
    // Custom rows are rebuilt on every change to the store's list, and the checks move on every
    // selection change; the direct calls below fill the custom section and the icons the first
    // time.
    connect(&m_store, &ThemeStore::customThemesChanged, this, &ThemePickerView::rebuildCustomRows);
    connect(&m_store, &ThemeStore::selectedThemeIDChanged, this, &ThemePickerView::updateChecks);
    rebuildCustomRows();
    updateIcons();
}

// Only the editor is released here, with deleteLater rather than an immediate delete.
ThemePickerView::~ThemePickerView()
{
    // Sheets and dialogs may belong to another window's stack of modals.
    if (m_editor)
        m_editor->deleteLater();
}

CustomThemeEditorSheet* ThemePickerView::editor() const
{
    return m_editor;
}

QFileDialog* ThemePickerView::fileDialog() const
{
    return m_fileDialog;
}

QMessageBox* ThemePickerView::alert() const
{
    return m_alert;
}

bool ThemePickerView::showsCustomSection() const
{
    // isHidden reflects only this group's own hidden flag, so the answer holds even while the
    // picker itself is not on screen.
    return !m_customGroup->isHidden();
}

ThemeRow* ThemePickerView::makeRow(const TerminalTheme& theme, QWidget* parent)
{
    const QString id = theme.idText();
    // Selecting only moves the checks: the row stays.
    auto* row = new ThemeRow(theme, id == m_store.selectedThemeID(),
                             [this, id] { m_store.setSelectedThemeID(id); }, parent);
    // A right click asks for a custom menu through the signal, which opens the row's own menu at
    // the click point.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this,
            [this, row](const QPoint& position) { showRowMenu(row, position); });
    // The Delete-key filter goes on custom rows only, so built-in rows never reach deleteTheme
    // through a key press.
    if (!theme.isBuiltIn)
        row->installEventFilter(this);
    return row;
}

void ThemePickerView::rebuildCustomRows()
{
    // Each old row is hidden at once because deleteLater frees it only when control returns to the
    // event loop; until then it would still show in the layout.
    for (ThemeRow* row : std::as_const(m_customRows)) {
        row->hide();
        row->deleteLater();
    }
    m_customRows.clear();
    for (const TerminalTheme& theme : m_store.customThemes()) {
        ThemeRow* row = makeRow(theme, m_customGroup);
        m_customLayout->addWidget(row);
        m_customRows.append(row);
    }
    // With no custom themes both the header and the card disappear; the card is repainted so its
    // hairlines follow the new row count.
    const bool any = !m_customRows.isEmpty();
    m_customHeader->setVisible(any);
    m_customGroup->setVisible(any);
    m_customGroup->update();
}

void ThemePickerView::updateChecks()
{
    const QString selected = m_store.selectedThemeID();
    for (ThemeRow* row : std::as_const(m_builtInRows))
        row->setSelected(row->theme().idText() == selected);
    for (ThemeRow* row : std::as_const(m_customRows))
        row->setSelected(row->theme().idText() == selected);
}

TerminalTheme ThemePickerView::newThemeDraft(const ThemeStore& store)
{
    // A fresh id means saveEditedTheme will not find the draft among the custom themes and adds it
    // rather than updating one. Foreground, background and cursor each get equal red, green and
    // blue channels, the selection a translucent colour, and the font comes from the store's
    // current font and size.
    TerminalTheme draft;
    draft.id = QUuid::createUuid();
    draft.foregroundRed = draft.foregroundGreen = draft.foregroundBlue = 0.933f;
    draft.backgroundRed = draft.backgroundGreen = draft.backgroundBlue = 0.067f;
    draft.cursorRed = draft.cursorGreen = draft.cursorBlue = 0.8f;
    draft.selectionRed = 0.2f;
    draft.selectionGreen = 0.4f;
    draft.selectionBlue = 0.8f;
    draft.selectionAlpha = 0.4f;
    draft.fontName = store.fontName();
    draft.fontSize = store.fontSize();
    draft.cursorStyle = TerminalTheme::CursorStyle::block;
    draft.cursorBlinks = true;
    draft.isBuiltIn = false;
    return draft;
}

void ThemePickerView::newTheme()
{
    editTheme(newThemeDraft(m_store));
}

void ThemePickerView::editTheme(const TerminalTheme& theme)
{
    // While an editor is open a second request to edit or create does nothing.
    if (m_editor)
        return;
    auto* editor = new CustomThemeEditorSheet(theme, [this](const TerminalTheme& edited) { saveEditedTheme(edited); },
                                              this);
    editor->setObjectName(QStringLiteral("themeEditor"));
    // The sheet deletes itself when it finishes, whether saved or cancelled; open() returns at
    // once, and the sheet reports its result through the save callback.
    connect(editor, &QDialog::finished, editor, &QObject::deleteLater);
    m_editor = editor;
    editor->open();
}

void ThemePickerView::saveEditedTheme(const TerminalTheme& theme)
{
    const QList<TerminalTheme> custom = m_store.customThemes();
    // Whether to update or add is decided by id among the store's custom themes: an edited
    // existing theme is updated, a new draft is added.
    const bool exists = std::any_of(custom.begin(), custom.end(),
                                    [&](const TerminalTheme& existing) { return existing.id == theme.id; });
    const bool written = exists ? m_store.updateCustomTheme(theme) : m_store.addCustomTheme(theme);
    if (!written)
        tellNotSaved(theme.name, exists ? QStringLiteral("was changed") : QStringLiteral("was added"));
}

void ThemePickerView::tellNotSaved(const QString& themeName, const QString& what)
{
    // Said for each theme change that the file did not take, not only once:
    // without it the list shows a change that is gone after a restart.
    showAlert(QStringLiteral("Theme Not Saved"),
              QStringLiteral("\"%1\" %2 here, but the settings file \"%3\" could not be written. The change lasts "
                             "until Brisvane quits, and is saved if a later change can be written.")
                  .arg(themeName, what, QDir::toNativeSeparators(m_store.settingsFilePath())));
}

void ThemePickerView::deleteTheme(const TerminalTheme& theme)
{
    if (theme.isBuiltIn)
        return;
    if (!m_store.deleteCustomTheme(theme.id))
        tellNotSaved(theme.name, QStringLiteral("was deleted"));
}

// Gives no text when the store has no export data for the theme or the data is not valid UTF-8;
// contextMenu uses this to decide whether to offer Export at all.
std::optional<QString> ThemePickerView::exportText(const TerminalTheme& theme) const
{
    const std::optional<QByteArray> data = m_store.exportData(theme);
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void ThemePickerView::exportTheme(const TerminalTheme& theme)
{
    const std::optional<QString> text = exportText(theme);
    if (!text)
        return;
    // The JSON goes to the clipboard before the dialog opens, so it stays there even when the save
    // is cancelled.
    QGuiApplication::clipboard()->setText(*text);

    auto* dialog = new QFileDialog(this, QStringLiteral("Export Theme"), startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("JSON files (*.json)")});
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->selectFile(exportFileName(theme.name));
    // The theme is captured by value, so the file is written from the theme as it was when Export
    // was chosen.
    openFileDialog(dialog, [this, theme](const QString& path) { writeExportFile(theme, path); });
}

bool ThemePickerView::writeExportFile(const TerminalTheme& theme, const QString& path)
{
    // The data is asked of the store again here; when it is absent, the alert gives a fixed reason
    // instead of the file error, which stays empty.
    const std::optional<QByteArray> data = m_store.exportData(theme);
    QString error;
    if (data && WholeFile::write(path, *data, &error, WholeFile::NewFile::asUmaskAllows))
        return true;
    showAlert(QStringLiteral("Export Failed"),
              QStringLiteral("The theme could not be saved to \"%1\": %2")
                  .arg(QDir::toNativeSeparators(path), data ? error : QStringLiteral("it cannot be written as JSON.")));
    return false;
}

void ThemePickerView::chooseImportFile()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Import Theme"), startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("JSON files (*.json)"), QStringLiteral("All files (*)")});
    openFileDialog(dialog, [this](const QString& path) { importFile(path); });
}

bool ThemePickerView::importFile(const QString& path)
{
    // The read stops at maximumImportBytes; tooLarge is tested first because a file over the limit
    // also has no bytes, and its message would otherwise be a read error.
    const WholeFile::ReadResult read = WholeFile::read(path, maximumImportBytes);
    QString error;
    std::optional<TerminalTheme> theme;
    if (read.tooLarge)
        error = QStringLiteral("The file is larger than 1 MB, too large for a theme.");
    else if (!read.bytes)
        error = QStringLiteral("The file could not be read: ") + read.error;
    else
        theme = TerminalTheme::fromJson(*read.bytes, &error);
    // The message comes from whichever step failed: the size check, the read, or fromJson, which
    // fills error.
    if (!theme) {
        showAlert(QStringLiteral("Import Failed"), error);
        return false;
    }
    // Channels are clamped, and a new id is given so an import never replaces an existing theme,
    // even one with the same id; the copy is always custom.
    TerminalTheme imported = theme->withChannelsClamped();
    imported.id = QUuid::createUuid();
    imported.isBuiltIn = false;
    if (!m_store.addCustomTheme(imported)) {
        tellNotSaved(imported.name, QStringLiteral("was imported"));
        return false;
    }
    return true;
}

QMenu* ThemePickerView::contextMenu(const TerminalTheme& theme, QWidget* parent)
{
    // Custom themes get Edit, Export if exportable, a separator and Delete; a built-in theme gets
    // only Export, and no actions at all when it cannot be exported.
    auto* menu = new QMenu(parent);
    if (!theme.isBuiltIn) {
        QAction* edit = menu->addAction(QIcon::fromTheme(QStringLiteral("document-edit")), QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("editAction"));
        // Each action captures the theme by value, so it acts on the theme the menu was opened for
        // even after the rows are rebuilt.
        connect(edit, &QAction::triggered, this, [this, theme] { editTheme(theme); });
    }
    if (exportText(theme)) {
        QAction* exportAction = menu->addAction(QIcon::fromTheme(QStringLiteral("document-export")),
                                                QStringLiteral("Export as JSON…"));
        exportAction->setObjectName(QStringLiteral("exportAction"));
        connect(exportAction, &QAction::triggered, this, [this, theme] { exportTheme(theme); });
    }
    if (!theme.isBuiltIn) {
        menu->addSeparator();
        QAction* remove = menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), QStringLiteral("Delete"));
        remove->setObjectName(QStringLiteral("deleteAction"));
        connect(remove, &QAction::triggered, this, [this, theme] { deleteTheme(theme); });
    }
    return menu;
}

void ThemePickerView::showRowMenu(ThemeRow* row, const QPoint& position)
{
    QMenu* menu = contextMenu(row->theme(), this);
    // A popped-up menu frees itself when it closes; an empty menu is never shown, so it is deleted
    // here instead.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(row->mapToGlobal(position));
}

void ThemePickerView::updateIcons()
{
    // The toolbar symbols use the button text colour; the scroll bar is restyled in the same pass
    // so both follow light and dark palettes.
    const QColor color = palette().color(QPalette::ButtonText);
    m_importButton->setIcon(toolbarIcon(ToolbarSymbol::importFile, color));
    m_newButton->setIcon(toolbarIcon(ToolbarSymbol::plus, color));
    updateScrollBar();
}

void ThemePickerView::updateScrollBar()
{
    // The style draws the thumb and the track from nearly the same colour,
    // which in the dark appearance leaves only stray edges to see. A slim
    // thumb in the text colour over a faint track reads in both.
    const QColor text = palette().color(QPalette::Text);
    const auto rgba = [&text](double alpha) {
        // Alpha is scaled to 0–255 and truncated: 0.06 gives 15 for the track, 0.40 gives 102 for
        // the thumb and 0.60 gives 153 for a hovered or pressed thumb.
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(text.red()).arg(text.green()).arg(text.blue()).arg(int(alpha * 255));
    };
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %2; min-height: 28px; margin: 2px 3px;"
                       " border-radius: 3px; }"
                       "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %3; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(rgba(0.06), rgba(0.40), rgba(0.60)));
}

// The base handler runs first; the m_newButton test keeps updateIcons from running before the
// constructor has made the buttons.
void ThemePickerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Light and dark appearance: the symbols follow the text colour.
    if (event->type() == QEvent::PaletteChange && m_newButton)
        updateIcons();
}

bool ThemePickerView::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on a focused custom row deletes it, as its menu does.
    if (event->type() == QEvent::KeyPress) {
        // qobject_cast yields null for any watched object that is not a ThemeRow, and those keys
        // fall through to the base handler.
        auto* row = qobject_cast<ThemeRow*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both Delete and Backspace delete, and the key press is consumed so the row does not
        // handle it as well.
        if (row && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
            deleteTheme(row->theme());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ThemePickerView::showAlert(const QString& title, const QString& message)
{
    // An alert still open is scheduled for deletion, so only the newest failure is shown.
    if (m_alert)
        m_alert->deleteLater();
    // The title serves as both the window title and the main text; the detailed message goes in
    // the informative text.
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("alert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    // Messages name files and quote their content: never markup, in any label.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // Window-modal and opened with open(), so the call returns at once and the box deletes itself
    // when dismissed.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = box;
    box->open();
}

void ThemePickerView::openFileDialog(QFileDialog* dialog, std::function<void(const QString&)> onChosen)
{
    // Only one file dialog is kept; an earlier one still open is scheduled for deletion before the
    // new one replaces it.
    if (m_fileDialog)
        m_fileDialog->deleteLater();
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With this view as the context, the callback is disconnected if the view is destroyed first,
    // and it runs only when a file is actually chosen, not on cancel.
    connect(dialog, &QFileDialog::fileSelected, this, std::move(onChosen));
    m_fileDialog = dialog;
    dialog->open();
}

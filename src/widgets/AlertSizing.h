#pragma once

#include <QObject>
#include <QPointer>
#include <QGridLayout>

class QMessageBox;
class QSpacerItem;

// Sizes an alert to its text: wide enough for its whole window title (which
// the window manager draws across the top and cuts where the window ends)
// and for its message up to a comfortable line length, beyond which the
// message wraps (a word longer than that line anywhere), and as high as the
// wrapped text and the buttons need: it is sized when shown, with the
// buttons it has then, and again when its text changes while it is open.
// Once shown it stands centred over its parent's window, also when that
// window was still being placed when the alert opened.
class AlertSizing : public QObject
{
    Q_OBJECT
public:
    // The widest an alert grows for its text; longer text wraps.
    static constexpr int maximumTextWidth = 520;

    // Installs the sizing on `box` (owned by it). Call before it is shown;
    // the texts and buttons may still change afterwards.
    static void fitToText(QMessageBox* box);
    // The width the alert's content needs for its title and texts.
    static int preferredWidth(const QMessageBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AlertSizing(QMessageBox* box);
    void apply(QMessageBox* box);
    // The box's size for its content as laid out now, once shown.
    static void fitShown(QMessageBox* box);
    static void centreOverParent(QMessageBox* box);

    QPointer<QGridLayout> m_grid;
    QSpacerItem* m_spacer = nullptr; // owned by m_grid
    bool m_fitPending = false;
};

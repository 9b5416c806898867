#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of mutually exclusive, joined buttons: one choice out of a few. The
// chosen segment is drawn in the selection's colours, the others as plain
// buttons, so the choice reads at a glance in light and dark themes.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    // -1 while none is checked.
    int currentIndex() const;
    // Checks the segment without emitting activated(); an index that names
    // no segment (-1) leaves none checked.
    void setCurrentIndex(int index);
    int count() const;

Q_SIGNALS:
    // The user chose a segment (also the one already chosen).
    void activated(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateSegments();

    QButtonGroup* m_group;
};

#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of mutually exclusive, joined buttons: one choice out of a few.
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

private:
    QButtonGroup* m_group;
};

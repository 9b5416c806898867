#pragma once

#include <QLabel>

// A word-wrapped label in the placeholder colour, for hints under a form.
class SecondaryLabel : public QLabel
{
public:
    explicit SecondaryLabel(const QString& text, QWidget* parent = nullptr);
};

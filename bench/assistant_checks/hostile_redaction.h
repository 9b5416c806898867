#pragma once

#include <QString>

class AIContextBuilder;

// The slowest of the hostile redaction cases.
struct HostileRedaction
{
    QString name;
    double ms = 0;
};

// Times the builder on each hostile text, prints a line per case and one
// naming the worst.
HostileRedaction runHostileRedaction(const AIContextBuilder& builder);
// Times the builder's whole message on contexts of hostile size (100 very
// long lines, a 2 MB line, a selection among them), a line per case and one
// naming the worst.
HostileRedaction runHostileContexts(const AIContextBuilder& builder);

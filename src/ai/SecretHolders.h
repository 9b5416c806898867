#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QStringView>

#include <memory>

namespace outputlines {
class LineNotes;
}
namespace secretholder {
class Reader;
}

// Values marked secret by what holds them rather than by their own label:
//
// - the values under data: or stringData: of a Secret manifest (YAML or
//   JSON, its kind before or after them), up to the next document or prompt;
// - the default and value of a block named after a secret
//   (variable "db_password" { default = "…" });
// - the cells of a comma-separated table under a header that names a
//   secret column (username,password; User name,Password,Access key ID).
//
// Each line is read once, along the one pass of outputlines::LineNotes.
class SecretHolders
{
public:
    SecretHolders(QStringView text, outputlines::LineNotes& notes);
    ~SecretHolders();

    // Line i of the notes, each from its message on, in their order.
    void readLine(int i);
    // What was found, in the order of the text, once every line was read.
    QList<SecretForms::Span>& finish();

private:
    std::unique_ptr<secretholder::Reader> m_reader;
};

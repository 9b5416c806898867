#pragma once

#include "ai/SecretForms.h"

#include <QList>
#include <QStringView>

namespace outputlines {
class LineNotes;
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
// Each line is read once.
class SecretHolders
{
public:
    // The lines of `notes`, each read from its message on, its prompt as
    // noted there.
    static QList<SecretForms::Span> find(QStringView text, outputlines::LineNotes& notes);
};

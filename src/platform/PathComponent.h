#pragma once

#include <QString>

// The last component of a path as a file URL names it: trailing slashes do
// not count, and the root folder is named "/".
QString lastPathComponent(const QString& path);

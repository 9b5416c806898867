#pragma once

#include <QFileDevice>
#include <QString>

// The program's stored files (settings, the connection database, the key
// list and the temporary copies that replace them) hold what other users
// must not read: its folders are made 0700 and its files 0600 from the
// start, never opened up first and narrowed later. What an earlier version
// left open to others is narrowed when the program starts.
namespace PrivateFiles {

// What a new file of the program gets at creation (the umask may only take
// more away).
inline constexpr QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes the folder and every missing folder above it, each 0700 as it is
// made; folders that are there stay as they are. False, with the system's
// reason in `error`, when the folder is not there afterwards.
bool makeFolder(const QString& path, QString* error = nullptr);

// Makes a new, empty file 0600 (for a program that fills it itself, such as
// SQLite). False, with the system's reason, if it is there already or
// cannot be made.
bool makeEmptyFile(const QString& path, QString* error = nullptr);

// Takes group's and others' access away from a file or folder that has it
// (the owner's stays as it is). Links and other kinds of files are left
// alone, and so is a path that is not there.
void narrow(const QString& path);

} // namespace PrivateFiles

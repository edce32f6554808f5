#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Folder trees for tests, written and read in one text form: "a/b.txt=text" is a file with its
// content, "a/" a folder and "a/l->TARGET" a symbolic link.

// Lays out the entries below `root` (created when missing); "%O" in an entry stands for `outside`.
// Returns false when an entry cannot be made.
bool writeTree(const QString& root, const QStringList& entries, const QString& outside = QString());

// The tree below `root`, hidden entries included, sorted; links are listed, never followed.
QStringList readTree(const QString& root);

// The file's bytes, or nothing when it cannot be read.
QByteArray readFileBytes(const QString& path);

// Writes the file, creating its folder; false when it cannot.
bool writeFileBytes(const QString& path, const QByteArray& data);

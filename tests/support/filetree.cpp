/*
 * Builds and reads back folder trees in the text form that filetree.h describes. writeTree()
 * parses each entry into a link, a file with content, or a folder. readTree() walks a tree back
 * into the same kind of strings, sorted, so a test can compare whole trees as string lists.
 */
#include "filetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool writeFileBytes(const QString& path, const QByteArray& data)
{
    // Creates the parent folders first; if that fails, open() fails and the function returns
    // false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write also counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeTree(const QString& root, const QStringList& entries, const QString& outside)
{
    QDir().mkpath(root);
    for (QString entry : entries) {
        // The replacement comes before parsing, so "%O" works in a link target or file content as
        // well as in a path.
        entry.replace(QStringLiteral("%O"), outside);
        const int link = entry.indexOf(QStringLiteral("->"));
        const int eq = entry.indexOf(QLatin1Char('='));
        // "->" is looked for before "=": "d/f.txt=hi" names "d/f.txt" with content "hi", and "d/"
        // names a folder.
        const QString relative = link >= 0 ? entry.left(link) : eq >= 0 ? entry.left(eq) : entry;
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        bool made = false;
        if (link >= 0)
            made = QFile::link(entry.mid(link + 2), path);
        else if (eq >= 0)
            made = writeFileBytes(path, entry.mid(eq + 1).toUtf8());
        else
            made = QDir().mkpath(path);
        if (!made)
            return false;
    }
    return true;
}

QStringList readTree(const QString& root)
{
    QStringList tree;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        // Links are tested before folders, so a link to a folder is listed as a link. The iterator
        // does not descend through links because FollowSymlinks is not set.
        if (info.isSymLink())
            tree << relative + QStringLiteral("->") + info.symLinkTarget();
        else if (info.isDir())
            tree << relative + QLatin1Char('/');
        else
            tree << relative + QLatin1Char('=') + QString::fromUtf8(readFileBytes(path));
    }
    // Sorting removes any dependence on the order in which the file system lists entries.
    tree.sort();
    return tree;
}

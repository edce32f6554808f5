#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The pure parts of the version check, for tests to call with tables.
namespace versioncheck {

// The check URL template built in for `host` and `port`: "%1" stands for the request path word,
// "%2" for the installed version.
QString defaultUrlTemplate(const QString& host, int port);

// `urlTemplate` filled in one pass: its lowest place marker with "checkversion", the next one
// with `version` percent-encoded as a query value.
QString checkUrl(const QString& urlTemplate, const QString& version);

// The versions a reply body announces: the body up to its first NUL byte, as UTF-8, without one
// trailing line break ("\n" or "\r\n"), split at every ","; empty parts stay and nothing else is
// trimmed. An empty text announces nothing.
QStringList parseVersionList(const QByteArray& body);

// Whether `version` may be handed to the updater as an argument: ASCII letters, digits, ".", "_"
// and "-" only, not empty and not starting with "-" (which a program could take for an option).
bool isPlainVersion(const QString& version);

// The updater's arguments for `updateList`: the entries that are plain versions newer than the
// installed version `installed` (util::isNewerVersion), in order. Empty entries are dropped; so is
// every entry that is not a plain version, which also goes into `refused`, and every plain one
// that is not newer, which also goes into `notNewer`.
QStringList updaterArguments(const QStringList& updateList, const QString& installed, QStringList* refused = nullptr,
    QStringList* notNewer = nullptr);

} // namespace versioncheck

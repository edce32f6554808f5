#pragma once

#include "fakehttpserver.h"

#include <QString>
#include <QStringList>

// The demo server's HTTP side, on the version and update port: the version check answers with the
// announced versions (none unless told otherwise) that come after the client's own version in
// that list, so a client that has taken a demo update is not offered it again; the updater's two
// downloads are served from
// a folder of packages when one is given ("<version>.txt" describes a version, "<version>.zip" is
// its package).
struct DemoHttpOptions
{
    QStringList announced;
    QString packageDir;
};

// The reply to one request.
FakeHttpServer::Reply demoHttpReply(const FakeHttpServer::Request& request, const DemoHttpOptions& options);

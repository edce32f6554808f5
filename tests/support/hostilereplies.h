#pragma once

#include "fakehttpserver.h"

#include <QtTest>

// The replies of a hostile update server that must not run a client out of memory, written once
// for each reply the programs fetch (version list, description, package). Header only: the tests
// that use it link the fake servers and Qt Test themselves.
namespace hostilereplies {

// How much a process's peak resident memory may grow while it takes one of them: far above what
// a reply of BoundedAccessManager holds (its buffers come to a few hundred KiB), and below what
// Qt's own client held for the mildest of them (some 17 MB for a gzip bomb under a 64 KiB cap).
const qint64 memoryBoundBytes = 8 << 20;

// Adds the columns "reply" and "failure" (the start of the reason the request fails with, for a
// body cap of `capBytes`) and one row for each hostile reply.
inline void addRows(qint64 capBytes)
{
    using Reply = FakeHttpServer::Reply;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("failure");
    const QString overCap = QStringLiteral("the reply is larger than %1 bytes").arg(capBytes);
    QTest::newRow("chunked-size lie") << Reply::chunkedLie("1.0.0.5,") << overCap;
    QTest::newRow("endless header line") << Reply::endlessHead("x")
                                         << QStringLiteral("the reply head is larger than 16384 bytes");
    QTest::newRow("gzip bomb") << Reply::gzipBomb() << overCap;
    QTest::newRow("endless body") << Reply::endless("1.0.0.5,") << overCap;
}

} // namespace hostilereplies

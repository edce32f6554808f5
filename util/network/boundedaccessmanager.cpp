/*
 * Sends only GET requests with the plain http scheme to HttpGetReply; every other operation or
 * scheme, https included, goes to the base manager.
 */
#include "boundedaccessmanager.h"

#include "httpgetreply.h"

namespace util {

QNetworkReply* BoundedAccessManager::createRequest(
    Operation operation, const QNetworkRequest& request, QIODevice* outgoingData)
{
    if (operation == GetOperation && request.url().scheme() == QLatin1String("http"))
        return new HttpGetReply(request, this);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

} // namespace util

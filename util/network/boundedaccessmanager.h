#pragma once

#include <QNetworkAccessManager>

namespace util {

// A network access manager whose plain HTTP GETs go through HttpGetReply, which holds no more of
// a reply than its read buffer whatever the server sends; Qt's own client may buffer a chunked
// body, an endless head or an inflated body without limit. Everything else goes to Qt's client.
// Its replies are QNetworkReplies like any other, and its finished() reports them.
class BoundedAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

} // namespace util

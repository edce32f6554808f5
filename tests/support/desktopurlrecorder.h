#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the place of the desktop's handlers for the given URL schemes while it lives and keeps
// every address that QDesktopServices::openUrl hands to them.
class DesktopUrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit DesktopUrlRecorder(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                    QStringLiteral("file"), QStringLiteral("ftp"), QStringLiteral("mailto")});
    ~DesktopUrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);

private:
    QStringList schemes;
};

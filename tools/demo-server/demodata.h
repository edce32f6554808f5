#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// The demo server's world: a catalogue of real Chinese cities and warning kinds, and generated
// weather and warnings, written as the server texts of docs/server-texts.md. Everything is a
// pure function of its arguments, so tests and screenshots get the same texts as the server.
namespace demo {

struct Area
{
    QString areaid;
    QString name;
    QString province;
    double lat;
    double lng;
};

struct Kind
{
    QString code;
    QString name;
};

struct Warning
{
    QString id;
    Area area;
    QString kind;
    int level = 1;
    QString title;
    QString text;
    QDateTime issued;
};

const QVector<Area>& catalogue();
const QVector<Kind>& warningKinds();
// The catalogue entry of `areaid`; null when there is none.
const Area* findArea(const QString& areaid);
QString weatherName(int code);
QString kindName(const QString& code);
QString levelName(int level);

// The initialisation data: the catalogue of places and warning kinds.
QByteArray initData();
// The canonical object text of a subscribed place.
QByteArray placeText(const Area& area);
// The full subscription list: "[" + object texts joined by "," + "]".
QByteArray subscriptionList(const QVector<Area>& areas);
// The weather of `area` at `now`: current readings and seven days of forecast.
QByteArray weatherText(const Area& area, const QDateTime& now);
// A weather debug reply: the weather of `area` shown as weather code `debugCode`.
QByteArray weatherDebugText(const Area& area, const QDateTime& now, int debugCode);
// The echo of a warning subscription.
QByteArray warningSubscriptionText(const QStringList& areas, const QStringList& kinds);

// A warning of `kind` and `level` for `area`, issued at `issued`.
Warning makeWarning(const Area& area, const QString& kind, int level, const QDateTime& issued);
QByteArray warningText(const Warning& warning);
QByteArray cancellationText(const QString& id);

// A JSON string literal of `text` (quotes included).
QByteArray jsonString(const QString& text);
// A JSON array of strings.
QByteArray jsonStringArray(const QStringList& texts);

} // namespace demo

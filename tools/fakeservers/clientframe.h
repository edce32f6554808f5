#pragma once

#include <QByteArray>
#include <QMetaType>

// One frame a client sent to the push server, taken apart by its type's layout. Fields that do
// not belong to the frame's type keep their defaults.
struct ClientFrame
{
    int connection = 0; // the server connection it arrived on, numbered from 1
    QByteArray bytes; // the whole frame, length field included
    int type = -1; // the uint16 after the length field; -1 when the frame is too short for one
    bool wellFormed = false; // the frame's size agrees with the layout of its type

    // LOGIN (255): the 24-byte identifier field up to its first NUL
    QByteArray iden;

    // WEATHER (1), SUBSCRIBE (2), DESUBSCRIBE (3), WEATHER_DEBUG (7)
    QByteArray areaId;
    double lat = 0;
    double lng = 0;
    int currSK = 0; // WEATHER_DEBUG only, 0..255
    int debugSK = 0; // WEATHER_DEBUG only, 0..255

    // SUBSCRIBE_EMERGENCY (9)
    QByteArray areaArray;
    QByteArray emergencyArray;

    // Every other type (INITCLIENT among them): the generic layout status, data length, data
    int status = 0;
    int dataLength = 0;
    QByteArray data;
};

Q_DECLARE_METATYPE(ClientFrame)

// Takes apart one complete frame (length field included).
ClientFrame parseClientFrame(const QByteArray& frame);

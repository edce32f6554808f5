#pragma once

namespace wsdk {

// The message type codes: the uint16 at the start of every frame body, in both directions.
enum msgtype
{
    MSG_HEARTBEAT = 0,
    MSG_WEATHER = 1,
    MSG_SUBSCRIBE = 2,
    MSG_DESUBSCRIBE = 3,
    MSG_EMERGENCY = 4,
    MSG_INITCLIENT = 5,
    MSG_SUBSCRIBED = 6,
    MSG_WEATHER_DEBUG = 7,
    MSG_SUBSCRIBE_EMERGENCY = 9,
    MSG_EMERGENCY_CANCEL = 240,
    MSG_LOGIN = 255,
};

} // namespace wsdk

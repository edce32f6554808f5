#pragma once

#include "result.h"

#include <string>
#include <vector>

namespace wsdk {

// The push protocol: builds the frames the client sends.
//
// A frame, in both directions, is an int32 length (the number of bytes after it) followed by a
// body that starts with the uint16 message type. Every integer is big-endian; text is UTF-8.
class protocol
{
public:
    // Frame builders. Each returns the complete frame, allocated once at its final size.

    // LOGIN (255): the identifier in a zero-padded 24-byte field; longer ones are cut to 24 bytes.
    std::vector<char> packLogin(const std::string& iden);
    // WEATHER (1), SUBSCRIBE (2), DESUBSCRIBE (3): uint16 byte count, area id, latitude, longitude.
    // The count holds the low 16 bits of the area id's size: callers refuse longer area ids.
    std::vector<char> packWeather(const std::string& areaid, double lat, double lng);
    std::vector<char> packSubscribe(const std::string& areaid, double lat, double lng);
    std::vector<char> packDesubscribe(const std::string& areaid, double lat, double lng);
    // WEATHER_DEBUG (7): the WEATHER layout, then the low 8 bits of currSK and of debugSK.
    std::vector<char> packWeatherDebug(const std::string& areaid, double lat, double lng, short currSK, short debugSK);
    // SUBSCRIBE_EMERGENCY (9): int32 count and bytes of each of the two texts.
    std::vector<char> packSubscribeEmergency(const std::string& areaArray, const std::string& emergencyArray);
    // The generic frame: r.type, r.status, r.length and r.length bytes of r.data (zero-filled when
    // the data is shorter). A negative r.length is taken as 0.
    std::vector<char> packResult(wsdk::result r);
};

// The largest area id (in UTF-8 bytes) that the 16-bit count of an area frame can describe.
constexpr int maxAreaIdBytes = 0xFFFF;

} // namespace wsdk

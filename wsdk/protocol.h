#pragma once

#include "handler.h"
#include "result.h"

#include <map>
#include <string>
#include <vector>

namespace wsdk {

// The push protocol: builds the frames the client sends and turns the byte stream the server
// sends back into messages, each handed to the handler registered for its type.
//
// A frame, in both directions, is an int32 length (the number of bytes after it) followed by a
// body that starts with the uint16 message type. Every integer is big-endian; text is UTF-8.
//
// Used on one thread only; feed() is not re-entrant (a handler must not feed the same protocol).
class protocol
{
public:
    protocol();

    // Handlers are not owned. A second registration for a type replaces the first.
    void registerHandler(int type, wsdk::handler* h);

    // Forgets whatever part of a message has arrived (also a partial length field): the next byte
    // fed starts a length field. When a handler calls it during feed(), that feed() drops the
    // rest of its chunk too, since those bytes belong to the stream that was reset.
    void reset();

    // Consumes one chunk of the received stream. Each message completed by it is dispatched at once
    // to the handler of its type; the messages without a handler are returned, in arrival order.
    // A body shorter than the 7-byte message header and an empty frame are skipped. A length field
    // that is negative or above maxBodyLength breaks the stream: the partial message and the rest
    // of the chunk are dropped, the protocol is back at a frame boundary and *broken (when given)
    // is set; the caller should drop the connection.
    std::vector<wsdk::result> feed(const unsigned char* data, int len, bool* broken = nullptr);

    // What one call of feedUpTo did.
    struct Step
    {
        int consumed = 0; // bytes of the chunk taken; the caller feeds the rest later
        int frames = 0; // frames completed, empty and too short ones included
        bool broken = false;
        std::vector<wsdk::result> unhandled;
    };
    // As feed, but returns once `maxFrames` frames (at least 1) have been completed, so that a
    // caller can spread a large chunk over several turns. A broken stream, or a reset made by a
    // handler, takes the whole chunk (its rest is dropped).
    Step feedUpTo(const unsigned char* data, int len, int maxFrames);

    // The size of the reassembly buffer (it starts at 1024 bytes). A message's announced length
    // sizes it up to preallocatedBodyLimit; past that it grows only as the body's bytes arrive.
    int bufferSize() const { return int(buffer.size()); }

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

private:
    bool atBoundary() const { return expected == received; }
    bool takeLengthBytes(const unsigned char* data, int len, int& pos);
    void sizeBufferFor(int bodyLength);
    void ensureRoom(int needed);
    void dispatch(wsdk::result r, std::vector<wsdk::result>& unhandled);

    std::vector<unsigned char> buffer; // body of the message being assembled
    int expected = 0; // its announced body length; equal to received at a frame boundary
    int received = 0; // its body bytes received so far
    std::map<int, wsdk::handler*> handlers;

    unsigned char heldLength[4] = {}; // the part of a length field that the last chunk ended in
    int heldCount = 0;
    unsigned resets = 0; // reset() calls so far, so that feed() notices one made by a handler
};

// The largest body length a frame may announce. A larger one is a broken stream, never an
// allocation.
constexpr int maxBodyLength = 16 * 1024 * 1024;

// The most the reassembly buffer is sized to on a length field alone: a frame that announces a
// long body and sends little of it costs no more than this.
constexpr int preallocatedBodyLimit = 64 * 1024;

// The largest area id (in UTF-8 bytes) that the 16-bit count of an area frame can describe.
constexpr int maxAreaIdBytes = 0xFFFF;

} // namespace wsdk

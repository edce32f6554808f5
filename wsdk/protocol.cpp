/*
 * Builds the client's frames and reassembles the server's stream into messages. The frame builders
 * write a zeroed vector of the final size through newFrame(), whose length field excludes its own
 * four bytes. feedUpTo() walks a chunk. At a frame boundary it collects the four length bytes,
 * keeping a partial field in heldLength across chunks, then checks the length and sizes the
 * buffer. It reads a body in place when it is wholly in the chunk and copies it into the buffer
 * otherwise. Each complete body becomes a result and goes to its handler or into the unhandled
 * list. The resets counter lets a feed notice a reset() made by a handler.
 */
#include "protocol.h"

#include "byteorder.h"
#include "msgtype.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wsdk {

namespace {

constexpr int lengthFieldSize = 4;
constexpr int loginIdenSize = 24;
constexpr int initialBufferSize = 1024;
// The buffer shrinks to a smaller message when it is at least this many times as large.
constexpr int shrinkFactor = 5;

// A zeroed frame of `size` bytes with its length field and type written.
std::vector<char> newFrame(int size, int type)
{
    // Zeroed, so padding and fields left unwritten go out as 0.
    std::vector<char> frame(std::size_t(size), 0);
    // The length excludes its own field: the 35-byte login frame announces 31.
    writeInt32(frame.data(), 0, size - lengthFieldSize);
    writeInt16(frame.data(), 4, short(type));
    return frame;
}

int byteCount(const std::string& text)
{
    return int(text.size());
}

// The layout WEATHER, SUBSCRIBE, DESUBSCRIBE and WEATHER_DEBUG share, `extra` bytes left at the end.
std::vector<char> areaFrame(int type, const std::string& areaid, double lat, double lng, int extra)
{
    const int n = byteCount(areaid);
    // 24 is 4 length, 2 type, 2 count, 8 latitude and 8 longitude bytes: area id "ab" makes a
    // 26-byte frame announcing 22, with the latitude at 10 and the longitude at 18.
    std::vector<char> frame = newFrame(n + 24 + extra, type);
    // short(n) keeps the low 16 bits of the count.
    writeInt16(frame.data(), 6, short(n));
    std::copy(areaid.begin(), areaid.end(), frame.begin() + 8);
    writeDouble(frame.data(), 8 + n, lat);
    writeDouble(frame.data(), 16 + n, lng);
    return frame;
}

} // namespace

protocol::protocol()
    : buffer(initialBufferSize, 0)
{ }

void protocol::registerHandler(int type, wsdk::handler* h)
{
    handlers[type] = h;
}

void protocol::reset()
{
    buffer.clear();
    expected = 0;
    received = 0;
    heldCount = 0;
    ++resets;
}

std::vector<wsdk::result> protocol::feed(const unsigned char* data, int len, bool* broken)
{
    // With no frame limit, only a broken stream or a handler's reset stops the chunk early, and
    // both mark it as fully taken.
    Step step = feedUpTo(data, len, std::numeric_limits<int>::max());
    if (broken)
        *broken = step.broken;
    return std::move(step.unhandled);
}

protocol::Step protocol::feedUpTo(const unsigned char* data, int len, int maxFrames)
{
    Step step;
    // A limit of at least 1 makes every call with bytes left complete or advance a frame.
    maxFrames = std::max(1, maxFrames);
    const unsigned generation = resets;
    int pos = 0;
    while (pos < len && step.frames < maxFrames) {
        // At a boundary expected equals received (both 0 after a completed or dropped frame), so
        // the next bytes start a length field.
        if (atBoundary()) {
            // The chunk ended inside the length field; its bytes wait in heldLength for the next
            // chunk.
            if (!takeLengthBytes(data, len, pos))
                break;
            const int announced = readInt32(heldLength, 0);
            heldCount = 0;
            // An empty frame counts as completed but needs no buffer and leaves the stream at a
            // boundary.
            if (announced == 0) {
                ++step.frames;
                continue;
            }
            if (announced < 0 || announced > maxBodyLength) {
                expected = 0;
                received = 0;
                step.broken = true;
                // The whole chunk counts as taken, so nothing after a bad length is ever read as a
                // frame.
                pos = len;
                break;
            }
            sizeBufferFor(announced);
            expected = announced;
            received = 0;
        }

        const int missing = expected - received;
        const int available = len - pos;
        const unsigned char* body;
        // Only when nothing of this body is buffered yet: a 10-byte body with 15 bytes available
        // is read in place, and the other 5 start the next frame.
        if (received == 0 && available >= missing) {
            // The whole body is in this chunk: read it where it lies.
            body = data + pos;
            pos += missing;
        } else {
            // Missing 100 with 40 available copies 40, leaves received at 40 and waits for the
            // next chunk.
            const int take = std::min(missing, available);
            ensureRoom(received + take);
            std::memcpy(buffer.data() + received, data + pos, std::size_t(take));
            pos += take;
            received += take;
            if (received < expected)
                break;
            body = buffer.data();
        }

        // The stream is back at a boundary before dispatch, so a handler that calls reset() finds
        // a consistent state.
        const int size = expected;
        expected = 0;
        received = 0;
        ++step.frames;
        // A body under 7 bytes cannot hold the message header: it counts as a frame and is
        // skipped.
        if (size < resultHeaderSize)
            continue;
        dispatch(wsdk::result(body, size), step.unhandled);
        if (resets != generation) {
            pos = len; // a handler reset the stream: the rest of this chunk belongs to the old one
            break;
        }
    }
    step.consumed = pos;
    return step;
}

bool protocol::takeLengthBytes(const unsigned char* data, int len, int& pos)
{
    // With 3 bytes held and 10 left in the chunk, 1 byte is taken.
    const int take = std::min(lengthFieldSize - heldCount, len - pos);
    std::memcpy(heldLength + heldCount, data + pos, std::size_t(take));
    heldCount += take;
    pos += take;
    return heldCount == lengthFieldSize;
}

void protocol::sizeBufferFor(int bodyLength)
{
    // An announced 1 MB body sizes the buffer to 64 KB; ensureRoom() grows it as the bytes arrive.
    const int wanted = std::min(bodyLength, preallocatedBodyLimit);
    const int size = int(buffer.size());
    // wanted is at least 1, since only positive lengths get here. A 64 KB buffer followed by a
    // 100-byte body gives 655 ≥ 5, so a new 100-byte buffer replaces it. The swap gives back the
    // old memory, which resize() would keep.
    if (wanted > size || size / wanted >= shrinkFactor)
        std::vector<unsigned char>(std::size_t(wanted)).swap(buffer);
}

void protocol::ensureRoom(int needed)
{
    const int size = int(buffer.size());
    if (needed <= size)
        return;
    // Doubling keeps the copies linear in the bytes received; never past the announced length.
    buffer.resize(std::size_t(std::min(expected, std::max(needed, size * 2))));
}

void protocol::dispatch(wsdk::result r, std::vector<wsdk::result>& unhandled)
{
    const auto found = handlers.find(r.type);
    // A type registered with a null handler is returned like a type with no handler.
    if (found != handlers.end() && found->second)
        found->second->handle(std::move(r));
    else
        unhandled.push_back(std::move(r));
}

std::vector<char> protocol::packLogin(const std::string& iden)
{
    // 35 bytes: 4 length, 2 type, 1 status, 24 identifier and a trailing int32 of 0.
    std::vector<char> frame = newFrame(35, MSG_LOGIN);
    writeInt8(frame.data(), 6, 0);
    // The cut counts bytes; a shorter identifier leaves the rest of the field zero.
    const int n = std::min(byteCount(iden), loginIdenSize);
    std::copy(iden.begin(), iden.begin() + n, frame.begin() + 7);
    writeInt32(frame.data(), 31, 0);
    return frame;
}

std::vector<char> protocol::packWeather(const std::string& areaid, double lat, double lng)
{
    return areaFrame(MSG_WEATHER, areaid, lat, lng, 0);
}

std::vector<char> protocol::packSubscribe(const std::string& areaid, double lat, double lng)
{
    return areaFrame(MSG_SUBSCRIBE, areaid, lat, lng, 0);
}

std::vector<char> protocol::packDesubscribe(const std::string& areaid, double lat, double lng)
{
    return areaFrame(MSG_DESUBSCRIBE, areaid, lat, lng, 0);
}

std::vector<char> protocol::packWeatherDebug(
    const std::string& areaid, double lat, double lng, short currSK, short debugSK)
{
    // The 2 extra bytes hold the two 8-bit values written below.
    std::vector<char> frame = areaFrame(MSG_WEATHER_DEBUG, areaid, lat, lng, 2);
    const int n = byteCount(areaid);
    writeInt8(frame.data(), 24 + n, currSK);
    writeInt8(frame.data(), 25 + n, debugSK);
    return frame;
}

std::vector<char> protocol::packSubscribeEmergency(const std::string& areaArray, const std::string& emergencyArray)
{
    const int na = byteCount(areaArray);
    const int ne = byteCount(emergencyArray);
    // 14 bytes: 4 length, 2 type and the two int32 counts.
    std::vector<char> frame = newFrame(na + ne + 14, MSG_SUBSCRIBE_EMERGENCY);
    writeInt32(frame.data(), 6, na);
    std::copy(areaArray.begin(), areaArray.end(), frame.begin() + 10);
    writeInt32(frame.data(), 10 + na, ne);
    std::copy(emergencyArray.begin(), emergencyArray.end(), frame.begin() + 14 + na);
    return frame;
}

std::vector<char> protocol::packResult(wsdk::result r)
{
    // A negative length would make a frame shorter than its own header; it carries no data.
    const int length = std::max(r.length, 0);
    // 11 bytes: 4 length, 2 type, 1 status and the int32 data length.
    std::vector<char> frame = newFrame(length + 11, r.type);
    writeInt8(frame.data(), 6, r.status);
    writeInt32(frame.data(), 7, length);
    // Data shorter than the length leaves the zeroed tail of the frame as padding.
    const int copied = std::min(length, byteCount(r.data));
    std::copy(r.data.begin(), r.data.begin() + copied, frame.begin() + 11);
    return frame;
}

} // namespace wsdk

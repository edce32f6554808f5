// Fuzzes the reassembly of the received stream (wsdk::protocol::feed).
//
// The first two input bytes choose how the rest is cut into chunks. The stream is fed once whole
// and once in those chunks; both must dispatch the same messages in the same order, return the
// same unhandled messages in the same order and agree on whether the stream broke. Every message must also respect its
// frame: its data never longer than the body it came in or than its length field says.

#include "handler.h"
#include "msgtype.h"
#include "protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Appends one line per message to a shared log, checking the message on the way.
class CheckingHandler : public wsdk::handler
{
public:
    explicit CheckingHandler(std::string& log)
        : log(log)
    { }

    void handle(wsdk::result r) override
    {
        append(log, r, "h");
        if (resetting && r.type == wsdk::MSG_EMERGENCY_CANCEL)
            resetting->reset();
    }

    wsdk::protocol* resetting = nullptr;

    static void append(std::string& log, const wsdk::result& r, const char* kind)
    {
        if (r.length < 0 ? !r.data.empty() : r.data.size() > std::size_t(r.length))
            std::abort(); // data longer than its length field
        if (r.data.size() > std::size_t(wsdk::maxBodyLength))
            std::abort();
        if (r.type < -32768 || r.type > 32767 || r.status < -128 || r.status > 127)
            std::abort();
        log += kind;
        log += std::to_string(r.type) + '/' + std::to_string(r.status) + '/' + std::to_string(r.length) + '/';
        log += r.data;
        log += '\n';
    }

private:
    std::string& log;
};

struct Run
{
    std::string dispatched;
    std::string returned;
    bool broken = false;
};

// Feeds `chunks` in order until the stream breaks.
Run feedChunks(const uint8_t* data, const std::vector<std::size_t>& chunks, bool resetOnCancel = false)
{
    Run run;
    CheckingHandler handler(run.dispatched);
    wsdk::protocol p;
    if (resetOnCancel)
        handler.resetting = &p;
    for (int type :
        {wsdk::MSG_WEATHER, wsdk::MSG_SUBSCRIBE, wsdk::MSG_EMERGENCY, wsdk::MSG_EMERGENCY_CANCEL, wsdk::MSG_LOGIN})
        p.registerHandler(type, &handler);
    std::size_t pos = 0;
    for (std::size_t size : chunks) {
        bool broken = false;
        const std::vector<wsdk::result> unhandled = p.feed(data + pos, int(size), &broken);
        for (const wsdk::result& r : unhandled)
            CheckingHandler::append(run.returned, r, "u");
        if (p.bufferSize() > wsdk::maxBodyLength)
            std::abort();
        pos += size;
        if (broken) {
            run.broken = true;
            break;
        }
    }
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size)
{
    if (size < 2)
        return 0;
    uint32_t seed = uint32_t(input[0]) << 8 | input[1];
    const uint8_t* data = input + 2;
    const std::size_t len = size - 2;

    std::vector<std::size_t> split;
    for (std::size_t pos = 0; pos < len;) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t chunk = std::min<std::size_t>(1 + (seed >> 16) % 23, len - pos);
        split.push_back(chunk);
        pos += chunk;
    }

    const Run whole = feedChunks(data, {len});
    const Run pieces = feedChunks(data, split);
    if (whole.dispatched != pieces.dispatched || whole.returned != pieces.returned || whole.broken != pieces.broken)
        std::abort();
    feedChunks(data, split, true);
    return 0;
}

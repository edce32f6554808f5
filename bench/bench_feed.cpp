// Throughput of the push protocol's reassembly (wsdk::protocol::feed) for small, medium and large
// frames arriving in 1500-byte chunks (one Ethernet payload each), beside a plain memcpy of the
// same bytes in the same chunks as the yardstick.

#include "byteorder.h"
#include "handler.h"
#include "msgtype.h"
#include "protocol.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int chunkSize = 1500;
constexpr int streamSize = 1 << 20; // about 1 MiB of frames per iteration

// A stream of whole server frames of frameSize bytes each (length field included).
struct Stream
{
    std::vector<unsigned char> bytes;
    long frames = 0;
};

Stream makeStream(int frameSize)
{
    Stream s;
    s.frames = std::max(1, streamSize / frameSize);
    s.bytes.resize(std::size_t(s.frames) * std::size_t(frameSize), 'x');
    for (long i = 0; i < s.frames; ++i) {
        char* frame = reinterpret_cast<char*>(s.bytes.data()) + i * frameSize;
        writeInt32(frame, 0, frameSize - 4);
        writeInt16(frame, 4, wsdk::MSG_WEATHER);
        writeInt8(frame, 6, 0);
        writeInt32(frame, 7, frameSize - 11);
    }
    return s;
}

// Takes each message and does nothing with it, so that only reassembly and dispatch are measured.
class NullHandler : public wsdk::handler
{
public:
    void handle(wsdk::result r) override { benchmark::DoNotOptimize(r.data.data()); }
};

void report(benchmark::State& state, const Stream& s)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
    state.counters["frames/s"]
        = benchmark::Counter(double(s.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void feed(benchmark::State& state, int frameSize)
{
    const Stream s = makeStream(frameSize);
    wsdk::protocol p;
    NullHandler handler;
    p.registerHandler(wsdk::MSG_WEATHER, &handler);
    const std::size_t size = s.bytes.size();
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < size; pos += chunkSize) {
            const int n = int(std::min<std::size_t>(chunkSize, size - pos));
            std::vector<wsdk::result> unhandled = p.feed(s.bytes.data() + pos, n);
            benchmark::DoNotOptimize(unhandled.data());
        }
    }
    report(state, s);
}

void copy(benchmark::State& state, int frameSize)
{
    const Stream s = makeStream(frameSize);
    std::vector<unsigned char> target(s.bytes.size());
    const std::size_t size = s.bytes.size();
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < size; pos += chunkSize) {
            const std::size_t n = std::min<std::size_t>(chunkSize, size - pos);
            std::memcpy(target.data() + pos, s.bytes.data() + pos, n);
        }
        benchmark::ClobberMemory();
    }
    report(state, s);
}

} // namespace

int main(int argc, char** argv)
{
    for (int frameSize : {16, 1024, 65536}) {
        const std::string size = std::to_string(frameSize);
        benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), copy, frameSize);
        benchmark::RegisterBenchmark(("feed/" + size).c_str(), feed, frameSize);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

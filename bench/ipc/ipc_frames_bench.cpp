// Large data frames from the pipe to the transport's payload stream: a peer
// on a thread of its own writes messages of 16 KiB to 1 MiB (a listing of
// thousands of connections is several hundred KiB) through the real bridge
// library, and the UI thread takes them through IPCCoreTransport. Reports the
// UI thread's processor time per frame (the bridge's queued event and the
// transport's handling of it; waiting for the next frame costs none) and the
// frames per second.
//
// BM_ClientFrames sends the same sizes as answers to no pending call
// through the RPC client as well (its reading on a worker from 16 KiB on
// included): the UI thread's time per frame until the client has handled it.

#include "app/common/common_services.h"
#include "app/core/core_rpc_client.h"
#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "bench/bench_core_support.h"
#include "tests/ipc_bridge/raw_peer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brisel {
namespace {

using namespace std::chrono_literals;

double threadCpuUs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Writes batches of one message, as many as asked for, on its own thread.
class Writer {
  public:
    explicit Writer(test::RawPeer& peer) : peer_(peer), thread_([this] { run(); }) {}
    ~Writer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void write(std::string message, int count) {
        {
            const std::lock_guard lock(mutex_);
            framed_ = test::RawPeer::frameOf(message);
            remaining_ = count;
        }
        wake_.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || remaining_ > 0; });
            if (stopping_) {
                return;
            }
            const std::string framed = framed_;
            const int count = remaining_;
            remaining_ = 0;
            lock.unlock();
            for (int i = 0; i < count; ++i) {
                if (!peer_.writeRaw(framed)) {
                    std::cerr << "the peer cannot write\n";
                    std::abort();
                }
            }
            lock.lock();
        }
    }

    test::RawPeer& peer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string framed_;
    int remaining_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The transport over the real bridge with a raw peer connected.
struct FrameRoad {
    FrameRoad() {
        const QString pipe = QStringLiteral(R"(\\.\pipe\BriselCore_)") + createCoreSessionId();
        transport = std::make_shared<IPCCoreTransport>(pipe, IpcBridgeCalls::of(IpcBridge::instance()));
        QObject::connect(transport.get(), &IPCCoreTransport::frame, [this](const QByteArray& payload) {
            ++received;
            receivedBytes += payload.size();
        });
        bench::await(transport->openFuture());
        if (!peer.connect(pipe.toStdString())) {
            throw std::runtime_error("cannot connect to the pipe");
        }
        bench::await(futureOf(transport->waitUntilConnected(10s)));
        writer = std::make_unique<Writer>(peer);
    }
    // From now on the frames go on to an RPC client as well.
    void attachClient() {
        if (client) {
            return;
        }
        binding = std::make_unique<DesktopCoreTransportBinding>(transport);
        client = std::make_unique<CoreRpcClient>(*binding, [](const Json&) {});
    }
    bool clientBusy() const { return client && client->waitingCount() > 0; }
    ~FrameRoad() {
        writer.reset();
        client.reset();
        binding.reset();
        peer.close();
        bench::await(transport->closeFuture());
    }

    std::shared_ptr<IPCCoreTransport> transport;
    test::RawPeer peer;
    std::unique_ptr<Writer> writer;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    std::int64_t received = 0;
    std::int64_t receivedBytes = 0;
};

std::unique_ptr<FrameRoad> gRoad;

FrameRoad& road() {
    if (!gRoad) {
        gRoad = std::make_unique<FrameRoad>();
    }
    return *gRoad;
}

void runFrames(benchmark::State& state, const std::string& message) {
    constexpr int kBatch = 32;
    const auto size = static_cast<std::size_t>(state.range(0));
    FrameRoad& r = road();
    double uiCpuUs = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const std::int64_t target = r.received + kBatch;
        r.writer->write(message, kBatch);
        const double before = threadCpuUs();
        while (r.received < target || r.clientBusy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        uiCpuUs += threadCpuUs() - before;
        frames += kBatch;
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(frames * static_cast<std::int64_t>(size));
    state.counters["ui_cpu_us_per_frame"] = uiCpuUs / static_cast<double>(frames);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DataFrames(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    // A JSON-like body; what it holds does not matter to the transport.
    std::string message(size, 'x');
    message.front() = '{';
    message.back() = '}';
    runFrames(state, message);
}
BENCHMARK(BM_DataFrames)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->UseRealTime()->MinTime(2.0);

// An answer to no pending call, read by the client and dropped.
void BM_ClientFrames(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string head = R"({"id":"none","result":")";
    const std::string tail = R"("})";
    road().attachClient();
    runFrames(state, head + std::string(size - head.size() - tail.size(), 'x') + tail);
}
BENCHMARK(BM_ClientFrames)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace brisel

int main(int argc, char** argv) {
    return brisel::bench::runCoreBenchmarks(argc, argv, [] { brisel::gRoad.reset(); });
}

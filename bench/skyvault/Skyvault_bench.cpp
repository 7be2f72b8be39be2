// The calling thread's cost of DatabaseReference::setValue must stay in microseconds whether
// the service is down, slow (accepts, never opens) or up; and how many writes per second the
// client gets acknowledged through the local service.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "platform/skyvault/Connection.h"
#include "platform/skyvault/Skyvault.h"
#include "tests/support/SkyvaultService.h"

namespace {

using namespace std::chrono_literals;
using skyvault::testing::SkyvaultService;

skyvault::ConnectionOptions benchOptions() {
    skyvault::ConnectionOptions o;
    o.backoffInitial = 10ms;
    o.backoffMaximum = 100ms;
    o.userAgent = "Skyvault/5/bench";
    return o;  // no host file: nothing is kept
}

std::shared_ptr<skyvault::Connection> connect(const std::string& url) {
    return std::make_shared<skyvault::Connection>(*skyvault::parseDatabaseAddress(url).address,
                                                  benchOptions());
}

void runSetValue(benchmark::State& state, const std::shared_ptr<skyvault::Connection>& c) {
    skyvault::Database db(c);
    auto ref = db.reference()->child("data")->child("test");
    const std::map<std::string, std::string> value{{"key", "value"}};
    for (auto _ : state) ref->setValue(value);
    state.SetItemsProcessed(state.iterations());
}

void BM_SetValue_ServiceDown(benchmark::State& state) {
    std::uint16_t port;
    {
        SkyvaultService gone;
        port = gone.port();
    }
    runSetValue(state, connect("http://127.0.0.1:" + std::to_string(port)));
}
BENCHMARK(BM_SetValue_ServiceDown);

void BM_SetValue_ServiceSlow(benchmark::State& state) {
    SkyvaultService::Options so;
    so.completeOpening = false;
    SkyvaultService service(so);
    runSetValue(state, connect(service.databaseUrl()));
}
BENCHMARK(BM_SetValue_ServiceSlow);

void BM_SetValue_ServiceUp(benchmark::State& state) {
    SkyvaultService service;
    auto c = connect(service.databaseUrl());
    while (c->state() != skyvault::Connection::State::Ready) std::this_thread::sleep_for(1ms);
    runSetValue(state, c);
}
BENCHMARK(BM_SetValue_ServiceUp);

// Batches of writes, each waited for until the service has acknowledged all of it.
void BM_AcknowledgedWrites(benchmark::State& state) {
    const auto batch = static_cast<std::uint64_t>(state.range(0));
    SkyvaultService service;
    auto c = connect(service.databaseUrl());
    while (c->state() != skyvault::Connection::State::Ready) std::this_thread::sleep_for(1ms);
    const std::map<std::string, std::string> value{{"key", "value"}};
    std::uint64_t target = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < batch; ++i) c->put({"data", "test"}, value);
        target += batch;
        while (c->acknowledgedWrites() < target) std::this_thread::sleep_for(20us);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(target));
}
BENCHMARK(BM_AcknowledgedWrites)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime();

}  // namespace

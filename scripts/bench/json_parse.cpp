// Reading one array of many small objects, the shape of a page's list of rectangles or a long
// answer: our depth-limited parse beside the library's plain parse (no limit) and beside its parse
// with a depth callback, the way the limit was first kept. Then a page's message as the bridge
// reads it (an ordered value): one object of many distinct keys, and an array of many objects.
// Built and run by scripts/bench-json.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "common/json.hpp"

namespace {

using halvo::common::json;

std::string array_of_objects(std::int64_t count) {
    std::string text = "[";
    for (std::int64_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"x":)" + std::to_string(i) + R"(,"y":12,"width":340,"height":56})";
    }
    return text + "]";
}

// A command's message whose argument object has `count` distinct short keys (100,000 of them make
// 1.09 MB, about what the bridge's 1 MiB cap on a message admits).
std::string message_of_keys(std::int64_t count) {
    std::string text = R"(["record_settings",{)";
    for (std::int64_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += "\"k" + std::to_string(i) + "\":0";
    }
    return text + "}]";
}

void ours(benchmark::State& state) {
    const std::string text = array_of_objects(state.range(0));
    for (auto _ : state) {
        auto value = halvo::common::parse_json(text);
        if (!value) throw std::runtime_error("unreadable");
        benchmark::DoNotOptimize(value);
    }
}

void plain(benchmark::State& state) {
    const std::string text = array_of_objects(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}

void with_depth_callback(benchmark::State& state) {
    const std::string text = array_of_objects(state.range(0));
    const auto limit = [](int depth, json::parse_event_t event, json&) {
        if (depth >= halvo::common::kJsonDepthLimit &&
            (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start))
            throw std::runtime_error("too deep");
        return true;
    };
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text, limit));
}

template <std::string (*Make)(std::int64_t)>
void ordered(benchmark::State& state) {
    const std::string text = Make(state.range(0));
    for (auto _ : state) {
        auto value = halvo::common::parse_ordered_json(text);
        if (!value) throw std::runtime_error("unreadable");
        benchmark::DoNotOptimize(value);
    }
}

#define OBJECT_COUNTS Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond)
BENCHMARK(ours)->OBJECT_COUNTS;
BENCHMARK(plain)->OBJECT_COUNTS;
BENCHMARK(with_depth_callback)->OBJECT_COUNTS->Iterations(1);
BENCHMARK(ordered<message_of_keys>)->Name("ordered_object_of_keys")->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ordered<array_of_objects>)->Name("ordered_array_of_objects")->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

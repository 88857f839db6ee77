// Typing public test card numbers key by key, as the card number field does on every keystroke:
// detect the type, validate the number, regroup it for display.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CardEntry/Services/CardNumberFormatter.h"
#include "CardEntry/Services/CardTypeRegister.h"

namespace {

// Visa, MasterCard (2-series), American Express, Discover, JCB, Dinners Club.
const std::vector<std::string> kNumbers = {"4111111111111111", "2223003122003222", "378282246310005",
                                           "6011111111111117", "3530111333300000", "36227206271667"};

std::vector<std::string> keystrokes() {
    std::vector<std::string> typed;
    for (const auto& number : kNumbers)
        for (std::size_t length = 1; length <= number.size(); ++length) typed.push_back(number.substr(0, length));
    return typed;
}

void perKeystroke(benchmark::State& state, std::size_t keys) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys));
    state.counters["per_keystroke"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TypeCardNumbers(benchmark::State& state) {
    const auto typed = keystrokes();
    const auto registry = obrix::CardTypeRegister::sharedCardTypeRegister();
    obrix::CardNumberFormatter formatter("-", registry);
    for (auto _ : state) {
        for (const auto& text : typed) {
            const auto type = registry->CardTypeFind(text);
            benchmark::DoNotOptimize(type->validateOpt(text));
            auto grouped = formatter.format(text);
            benchmark::DoNotOptimize(grouped.data());
        }
    }
    perKeystroke(state, typed.size());
}
BENCHMARK(BM_TypeCardNumbers);

// The three steps alone, to see where the time goes.
void BM_CardTypeFind(benchmark::State& state) {
    const auto typed = keystrokes();
    const auto registry = obrix::CardTypeRegister::sharedCardTypeRegister();
    for (auto _ : state)
        for (const auto& text : typed) benchmark::DoNotOptimize(registry->CardTypeFind(text).get());
    perKeystroke(state, typed.size());
}
BENCHMARK(BM_CardTypeFind);

void BM_ValidateOpt(benchmark::State& state) {
    const auto typed = keystrokes();
    const auto registry = obrix::CardTypeRegister::sharedCardTypeRegister();
    std::vector<std::shared_ptr<obrix::CardType>> types;
    for (const auto& text : typed) types.push_back(registry->CardTypeFind(text));
    for (auto _ : state)
        for (std::size_t i = 0; i < typed.size(); ++i) benchmark::DoNotOptimize(types[i]->validateOpt(typed[i]));
    perKeystroke(state, typed.size());
}
BENCHMARK(BM_ValidateOpt);

void BM_Format(benchmark::State& state) {
    const auto typed = keystrokes();
    obrix::CardNumberFormatter formatter("-", obrix::CardTypeRegister::sharedCardTypeRegister());
    for (auto _ : state)
        for (const auto& text : typed) {
            auto grouped = formatter.format(text);
            benchmark::DoNotOptimize(grouped.data());
        }
    perKeystroke(state, typed.size());
}
BENCHMARK(BM_Format);

}  // namespace

BENCHMARK_MAIN();

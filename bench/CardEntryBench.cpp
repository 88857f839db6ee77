// Typing public test card numbers key by key, as the card number field does on every keystroke:
// detect the type, validate the number, regroup it for display. And the whole field: a Visa number
// typed digit by digit into a real card number field on screen.
//   obrix_CardEntryBench --keystrokes    prints each keystroke's type, flags and grouping instead, to
//                                        hold against bench/card-entry-port.js (BENCH_CHECK=1)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <obrix/Platform/UI/Color.h>
#include <obrix/Platform/UI/Window.h>

#include "CardEntry/CustomView/NumberInputTextField.h"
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

// One typed digit through the number field's editing rule: the type lookups, both validations, the
// grouping, the text and the caret set, as the payer types 4111 1111 1111 1111 from an empty field.
// Between numbers the owner empties the field (one text set per sixteen keystrokes).
void BM_NumberFieldTypeVisa(benchmark::State& state) {
    const std::string number = "4111111111111111";
    std::vector<std::string> digits;
    for (char c : number) digits.emplace_back(1, c);
    auto window = std::make_shared<obrix::platform::Window>();
    window->makeKeyAndVisible();
    auto field = obrix::StylizedTextField::fromStoryboard<obrix::NumberInputTextField>();
    field->setTextColorBase(obrix::platform::Color::darkGrayColor());
    window->addSubview(field);
    field->becomeFirstResponder();
    for (auto _ : state) {
        for (const auto& digit : digits) field->typeText(digit);
        if (field->text() != "4111-1111-1111-1111") state.SkipWithError("the field did not take the number");
        field->setText(std::string());
    }
    window->endEditing(true);
    perKeystroke(state, digits.size());
}
BENCHMARK(BM_NumberFieldTypeVisa);

// The kit's three steps alone for the same sixteen keystrokes, to see what the field adds.
void BM_KitTypeVisa(benchmark::State& state) {
    const std::string number = "4111111111111111";
    std::vector<std::string> typed;
    for (std::size_t length = 1; length <= number.size(); ++length) typed.push_back(number.substr(0, length));
    const auto registry = obrix::CardTypeRegister::sharedCardTypeRegister();
    obrix::CardNumberFormatter formatter("-", registry);
    for (auto _ : state) {
        for (const auto& text : typed) {
            benchmark::DoNotOptimize(registry->CardTypeFind(text)->validateOpt(text));
            auto grouped = formatter.format(text);
            benchmark::DoNotOptimize(grouped.data());
        }
    }
    perKeystroke(state, typed.size());
}
BENCHMARK(BM_KitTypeVisa);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--keystrokes") == 0) {
        const auto registry = obrix::CardTypeRegister::sharedCardTypeRegister();
        obrix::CardNumberFormatter formatter("-", registry);
        for (const auto& text : keystrokes()) {
            const auto type = registry->CardTypeFind(text);
            std::printf("%s %s %llu %s\n", text.c_str(), type->name().value_or("").c_str(),
                        static_cast<unsigned long long>(type->validateOpt(text)), formatter.format(text).c_str());
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

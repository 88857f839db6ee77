/*
 * Runs a script through WebKit's asynchronous call and hands its result to a completion. The
 * completion and a weak pointer to the view travel through the C callback in one heap object, made
 * by evaluateScript and freed by evaluated.
 */
#include "Platform/Web/ScriptEvaluation.h"

#include <optional>
#include <utility>

#include "Platform/Web/WebEngine.h"

namespace obrix::platform::web {

namespace {

struct Evaluation {
    std::weak_ptr<WebView> view;
    WebView::EvaluationCompletion completion;
};

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the object allocated by evaluateScript, so it is freed even when the completion
    // is not called.
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<nlohmann::ordered_json> json;
    std::shared_ptr<Error> failure;
    if (value) {
        json = jsonFromScriptValue(value);
        g_object_unref(value);
    } else {
        failure = std::make_shared<Error>(errorFrom(error));
        g_clear_error(&error);
    }
    // Exactly one of the two arguments comes from the branches above: the JSON conversion's result
    // or the error. If the view has gone, the result is dropped.
    if (evaluation->completion && !evaluation->view.expired()) evaluation->completion(std::move(json), failure);
}

}  // namespace

void evaluateScript(WebKitWebView* engineView, const std::string& script, const std::shared_ptr<ContentWorld>& world,
                    std::weak_ptr<WebView> view, WebView::EvaluationCompletion completion) {
    auto* evaluation = new Evaluation{std::move(view), std::move(completion)};
    // A null name selects the page's own world in WebKit.
    const char* worldName = world && !world->isPageWorld() ? world->name().c_str() : nullptr;
    webkit_web_view_evaluate_javascript(engineView, script.c_str(), static_cast<gssize>(script.size()), worldName,
                                        nullptr, nullptr, evaluated, evaluation);
}

}  // namespace obrix::platform::web

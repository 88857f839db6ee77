// A merchant's desktop shop written on the public headers only, that pays one order with the wallet:
//
//   obrix-test-shop [--own-application] [--bundle DIR] [--id ID] KEY_ID HMAC TXN_REQ   pays, prints the outcome
//   obrix-test-shop [--own-application] [--bundle DIR] [--id ID] URL ...            a later start with a URL
//
// Without --own-application it runs on the framework's application object (Application::run and its
// delegate). With it, the shop has a GtkApplication of its own, with the identifier ID, and its open handler
// forwards every URL to the framework. --bundle names the shop's bundle folder in code; without it the
// framework reads OBRIX_MAIN_BUNDLE. A start with URLs pays nothing: it hands them over (or, as the only
// copy, handles them itself) and ends. Lines: "shop: result STATUS", "shop: failure CODE ACTION",
// "shop: opened URL handled=0|1", "system log: LINE". Exits 0 once the delegate heard one outcome, 2 when none
// came in time.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Obrix.h>

namespace {

struct Options {
    bool ownApplication = false;
    std::string bundle;
    std::string id;
    std::vector<std::string> words;  // KEY_ID HMAC TXN_REQ, or URLs
    bool byURL = false;
} options;

int status = 2;

class Screen : public obrix::platform::ViewController {
public:
    void viewDidLoad() override { view()->setBackgroundColor(obrix::platform::Color::whiteColor()); }
};

void quit();

class Delegate : public obrix::PaymentRequestDelegate {
public:
    void onResult(std::shared_ptr<obrix::PaymentResponse> response) override {
        auto wallet = std::dynamic_pointer_cast<obrix::NonDebitCreditResponse>(response);
        std::printf("shop: result %s\n", wallet ? wallet->txn_Status().value_or("").c_str() : "?");
        heard();
    }
    void onFailure(std::shared_ptr<obrix::QUARNError> error) override {
        std::printf("shop: failure %s %s\n", error->responseCode().value_or("").c_str(),
                    error->actionCode().value_or("").c_str());
        heard();
    }

private:
    void heard() {
        status = ++calls == 1 ? 0 : 1;
        // A while longer, for an outcome that should not come.
        obrix::platform::MainQueue::after(std::chrono::milliseconds(1500), quit);
    }
    int calls = 0;
};

std::shared_ptr<obrix::platform::Window> window;
std::shared_ptr<obrix::PaymentRequestManager> entry;
GApplication* ownApplication = nullptr;

void pay() {
    window = std::make_shared<obrix::platform::Window>();
    window->setRootViewController(std::make_shared<Screen>());
    window->makeKeyAndVisible();
    entry = obrix::PaymentRequestManager::create(std::make_shared<Delegate>());
    // The request and its signature come from the merchant's server; here, from the command line.
    entry->sendPaymentRequest(options.words.at(0),
                              std::make_shared<obrix::PaymentRequest>(options.words.at(1), options.words.at(2)),
                              window->rootViewController());
    // The shop gives up on an outcome that never comes.
    obrix::platform::MainQueue::after(std::chrono::seconds(60), quit);
}

void quit() {
    if (ownApplication) g_application_quit(ownApplication);
    else obrix::platform::Application::sharedApplication()->quit(status);
}

bool handle(const std::string& url) {
    const bool handled = obrix::PaymentRequestManager::handleOpenURL(url);
    std::printf("shop: opened %s handled=%d\n", url.c_str(), handled ? 1 : 0);
    return handled;
}

// On the framework's application object.
class ShopApplication : public obrix::platform::ApplicationDelegate {
public:
    void applicationDidFinishLaunching(obrix::platform::Application&) override {
        if (options.byURL) obrix::platform::MainQueue::after(std::chrono::seconds(3), quit);
        else pay();
    }
    bool openURL(obrix::platform::Application&, const std::string& url, const nlohmann::ordered_json&) override {
        return handle(url);
    }
};

// On a GtkApplication of the shop's own.
void started(GApplication* app, gpointer) {
    g_application_hold(app);
    if (options.byURL) obrix::platform::MainQueue::after(std::chrono::seconds(3), quit);
    else pay();
}
void activated(GApplication*, gpointer) {}
void opened(GApplication*, GFile** files, gint count, gchar*, gpointer) {
    for (gint i = 0; i < count; ++i) {
        gchar* uri = g_file_get_uri(files[i]);
        if (uri) handle(uri);
        g_free(uri);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--own-application") options.ownApplication = true;
        else if (word == "--bundle" && i + 1 < argc) options.bundle = argv[++i];
        else if (word == "--id" && i + 1 < argc) options.id = argv[++i];
        else options.words.push_back(word);
    }
    options.byURL = !options.words.empty() && options.words[0].find("://") != std::string::npos;
    if (!options.byURL && options.words.size() != 3) {
        std::fprintf(stderr, "usage: obrix-test-shop [--own-application] [--bundle DIR] [--id ID] KEY_ID HMAC TXN_REQ | URL ...\n");
        return 64;
    }
    obrix::SystemLog::setTap([](const std::string& line) { std::printf("system log: %s\n", line.c_str()); });
    auto application = obrix::platform::Application::sharedApplication();
    if (!options.bundle.empty()) application->setMainBundlePath(options.bundle);

    std::vector<char*> args = {argv[0]};
    if (options.byURL)
        for (auto& word : options.words) args.push_back(word.data());
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    if (!options.ownApplication) {
        application->setDelegate(std::make_shared<ShopApplication>());
        const int ran = application->run(count, args.data());
        entry.reset();
        window.reset();
        return options.byURL ? ran : status;
    }
    GtkApplication* app = gtk_application_new(options.id.c_str(), G_APPLICATION_HANDLES_OPEN);
    ownApplication = G_APPLICATION(app);
    g_signal_connect(app, "startup", G_CALLBACK(started), nullptr);
    g_signal_connect(app, "activate", G_CALLBACK(activated), nullptr);
    g_signal_connect(app, "open", G_CALLBACK(opened), nullptr);
    const int ran = g_application_run(ownApplication, count, args.data());
    entry.reset();
    window.reset();
    g_object_unref(app);
    return options.byURL ? ran : status;
}

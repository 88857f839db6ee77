/*
 * Ties the process to the desktop through one GApplication: single instance, URLs in and out, main
 * loop and exit status. instance() makes it on first use from the main bundle's identifier, so the
 * bundle must be settled before run, registerInstance or quit gets there. Its signals then reach
 * started and urlsOpened, which pass them to the delegate. Results of outgoing URLs and quit
 * requests travel over the main queue. The host's hooks live apart from the application object,
 * under a mutex of their own.
 */
#include <obrix/Platform/UI/Application.h>

#include <gio/gio.h>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ApplicationDelegate.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/ApplicationSettings.h"

namespace obrix::platform {

namespace {

// Hooks of the host, empty until set. The mutex guards the function objects only and is not held
// while a hook runs.
struct Installed {
    std::mutex mutex;
    std::function<std::optional<std::string>()> mainBundleFolder;
    std::function<void(const std::string&)> systemLog;
};

// Built on the first call, so a hook can be set even during static initialisation.
Installed& installed() {
    static Installed hooks;
    return hooks;
}

std::optional<std::string> mainBundleFolderSetting() {
    std::function<std::optional<std::string>()> setting;
    {
        // The hook is copied under the lock and called after it, so it may itself replace a hook
        // without deadlock.
        std::lock_guard lock(installed().mutex);
        setting = installed().mainBundleFolder;
    }
    return setting ? setting() : std::nullopt;
}

void systemLog(const std::string& line) {
    std::function<void(const std::string&)> write;
    {
        std::lock_guard lock(installed().mutex);
        write = installed().systemLog;
    }
    if (write) write(line);
}

// Schemes are compared without regard to ASCII case, so "Mailto" matches "mailto". Entries that
// are not strings are skipped, and a missing or non-array list names nothing.
bool listedScheme(const nlohmann::ordered_json& info, const std::string& scheme) {
    auto it = info.find("LSApplicationQueriesSchemes");
    if (it == info.end() || !it->is_array()) return false;
    for (const auto& entry : *it) {
        if (!entry.is_string()) continue;
        if (g_ascii_strcasecmp(entry.get_ref<const std::string&>().c_str(), scheme.c_str()) == 0) return true;
    }
    return false;
}

struct OpenCall {
    Application::OpenCompletion completion;
};

void opened(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back the OpenCall that openURL allocated, and frees it on return.
    std::unique_ptr<OpenCall> call(static_cast<OpenCall*>(data));
    GError* error = nullptr;
    const bool success = g_app_info_launch_default_for_uri_finish(result, &error) != FALSE;
    // The error's text is dropped; the caller learns only success or failure.
    g_clear_error(&error);
    // The result arrives in the context that started the call; the completion belongs on the main queue.
    MainQueue::async([completion = std::move(call->completion), success] {
        if (completion) completion(success);
    });
}

}  // namespace

std::shared_ptr<Application> Application::sharedApplication() {
    static const auto application = std::make_shared<Application>();
    return application;
}

// An empty function removes the setting. A bundle already made from it stays until it is replaced.
void setMainBundleFolderSetting(std::function<std::optional<std::string>()> setting) {
    std::lock_guard lock(installed().mutex);
    installed().mainBundleFolder = std::move(setting);
}

void setApplicationSystemLog(std::function<void(const std::string& line)> write) {
    std::lock_guard lock(installed().mutex);
    installed().systemLog = std::move(write);
}

// Uses GApplication's own rule, which among other things asks for a dot: "org.example.app" passes
// and "example" does not.
bool isValidApplicationIdentifier(const std::string& identifier) {
    return g_application_id_is_valid(identifier.c_str()) != FALSE;
}

std::shared_ptr<Bundle> Application::mainBundle() const {
    std::lock_guard lock(mutex_);
    return mainBundleLocked();
}

// The caller must hold mutex_. The setting hook runs under that lock too, so it must not call
// application methods that take it.
std::shared_ptr<Bundle> Application::mainBundleLocked() const {
    // The setting first; then the bundle the host named; then the program's folder. A bundle handed over
    // for the folder the setting names is kept, so that a host can have its Info.plist read again.
    if (auto folder = mainBundleFolderSetting()) {
        // Only a different path makes a new bundle. If the setting names /opt/a, a bundle set for
        // /opt/b is replaced at the next look-up.
        if (!mainBundle_ || mainBundle_->bundlePath() != *folder) mainBundle_ = std::make_shared<Bundle>(*folder);
    } else if (!mainBundle_) {
        mainBundle_ = Bundle::mainBundle(std::nullopt);
    }
    return mainBundle_;
}

// Null drops the bundle, and the next look-up finds one again. The identifier of a GApplication
// already made does not change.
void Application::setMainBundle(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(mutex_);
    mainBundle_ = std::move(bundle);
}

void Application::setMainBundlePath(const std::string& folder) { setMainBundle(std::make_shared<Bundle>(folder)); }

// Needs both the scheme listed in the bundle's Info.plist and a default handler for it on the
// desktop.
bool Application::canOpenURL(const std::shared_ptr<URL>& url) const {
    if (!url || url->scheme().empty()) return false;
    auto bundle = mainBundle();
    if (!bundle || !listedScheme(bundle->infoDictionary(), url->scheme())) return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(url->scheme().c_str());
    if (!handler) return false;
    // Only the handler's existence matters, so the reference just received is given back at once.
    g_object_unref(handler);
    return true;
}

// Does not ask canOpenURL first, and ignores the options. The completion goes over the main queue
// on every path, including a null url.
void Application::openURL(const std::shared_ptr<URL>& url, const nlohmann::ordered_json&, OpenCompletion completion) {
    if (!url) {
        MainQueue::async([completion = std::move(completion)] {
            if (completion) completion(false);
        });
        return;
    }
    // The launch reports back in the main context of the thread that starts it, which a worker thread does
    // not run: start it on the main queue.
    MainQueue::async([address = url->absoluteString(), completion = std::move(completion)]() mutable {
        // A C callback carries a single pointer, so the completion travels in a heap object that
        // opened deletes. The address was copied beforehand, so the queued block does not need the
        // caller's url.
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, opened,
                                                new OpenCall{std::move(completion)});
    });
}

std::shared_ptr<Window> Application::keyWindow() const {
    return Window::keyWindow();
}

// The desktop side of the application: one GApplication for the process, made on first use with the main
// bundle's identifier.
struct Application::Instance {
    GApplication* app = nullptr;
    // The exit status given to quit, which run reports.
    int status = 0;

    ~Instance() {
        if (app) g_object_unref(app);
    }
};

namespace {

// Runs on "startup", which GApplication emits only in the primary instance. The hold is never
// released, so the loop ends through quit.
void started(GApplication* app, gpointer data) {
    auto* application = static_cast<Application*>(data);
    // The running instance stays until it is told to quit, whether or not a window is up.
    g_application_hold(app);
    if (auto delegate = application->delegate()) delegate->applicationDidFinishLaunching(*application);
}

// Does nothing on purpose: GApplication warns when it is activated and no handler is connected.
void activated(GApplication*, gpointer) {}

// Receives the URLs of this process's command line and those passed on by a later launch. Each one
// becomes its own delegate call, in the order given.
void urlsOpened(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
    auto* application = static_cast<Application*>(data);
    // Every URL goes on as the desktop gave it, also one that the URL parser would refuse.
    for (gint i = 0; i < count; ++i) {
        gchar* text = g_file_get_uri(files[i]);
        std::string url = text ? text : "";
        g_free(text);
        if (auto delegate = application->delegate()) delegate->openURL(*application, url, nlohmann::ordered_json::object());
    }
}

}  // namespace

// The object is filled in and its signals connected under the lock, so a second thread waits and
// then gets a finished one.
Application::Instance& Application::instance() {
    std::string warning;
    Instance* made = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (instance_) return *instance_;
        instance_ = std::make_shared<Instance>();
        made = instance_.get();
        // mainBundle() would take mutex_ a second time, hence the variant for callers that hold
        // it.
        auto bundle = mainBundleLocked();
        auto identifier = bundle->bundleIdentifier();
        const bool valid = identifier && isValidApplicationIdentifier(*identifier);
        if (!valid)
            warning = "[OBRIX SDK] The application runs without a single instance on the session bus: " +
                      (identifier ? "its bundle identifier \"" + *identifier + "\" is not a valid application identifier"
                                  : "its bundle (" + bundle->bundlePath() + ") names no identifier") +
                      ". A URL that opens it starts another copy, and a wallet payment's return cannot reach this one.";
        // g_application_new accepts null or a valid identifier, nothing else. Without a valid one
        // the application runs as non-unique and claims no name on the bus.
        made->app = g_application_new(valid ? identifier->c_str() : nullptr,
                                      valid ? G_APPLICATION_HANDLES_OPEN
                                            : static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                                             G_APPLICATION_NON_UNIQUE));
        g_signal_connect(made->app, "startup", G_CALLBACK(started), this);
        g_signal_connect(made->app, "activate", G_CALLBACK(activated), this);
        g_signal_connect(made->app, "open", G_CALLBACK(urlsOpened), this);
    }
    // Said once, outside the lock: the host's tap may call back into the application object.
    if (!warning.empty()) systemLog(warning);
    return *made;
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

int Application::run(int argc, char** argv) {
    Instance& desktop = instance();
    const int status = g_application_run(desktop.app, argc, argv);
    // A non-zero status from GApplication wins; otherwise the one given to quit counts. After
    // quit(3), a 0 from the loop becomes 3.
    return status != 0 ? status : desktop.status;
}

// Registers without entering the main loop. In the primary instance "startup" fires inside this
// call, so the delegate's applicationDidFinishLaunching has run before it returns.
bool Application::registerInstance(std::string* reason) {
    Instance& desktop = instance();
    GError* error = nullptr;
    if (!g_application_register(desktop.app, nullptr, &error)) {
        if (reason) *reason = error ? error->message : "the application could not be registered";
        g_clear_error(&error);
        return false;
    }
    // Registering also succeeds when another process owns the identifier; this one is then only a
    // remote to it, which counts as failure here.
    if (g_application_get_is_remote(desktop.app)) {
        if (reason) *reason = "another instance of the application runs";
        return false;
    }
    return true;
}

void Application::quit(int status) {
    MainQueue::async([this, status] {
        Instance& desktop = instance();
        // Stored before the loop is told to stop, so that run finds it on return.
        desktop.status = status;
        g_application_quit(desktop.app);
    });
}

}  // namespace obrix::platform

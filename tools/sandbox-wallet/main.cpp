// A wallet app for tests and the demo: the desktop's handler of the wallet's URL scheme. Opened with a
// hand-off URL, it records the URL and its decoded QR data, asks the sandbox gateway about the transaction
// that the QR data names, and opens the merchant app's return URL with the return code.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs a GApplication under the wallet's application ID, so a second process started with the same
// ID passes its URLs to the one already running instead of handling them itself. There the open
// signal leads to one hand-off per URL, worked through in turn on the main loop's thread. Each
// hand-off rereads the configuration, waits for the gateway's answer, writes its record and only
// then launches the return URL. Repeated returns come from timers that keep the application alive
// until they fire. The global options must be filled before the application runs, and a process
// that merely forwards URLs has no effect on those of the running one.
struct Options {
    std::string appId;
    fs::path stateDir;
};

Options options;

// A variable that is set but empty counts as unset and gives the fallback.
std::string env(const char* name, const std::string& fallback = "") {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The query of a URL split into items, each name and value percent-decoded once ("+" kept).
std::map<std::string, std::string> queryItems(const std::string& url) {
    std::map<std::string, std::string> items;
    // The ENCODED flag keeps the query's escapes until it has been split. Decoded earlier, a "%26"
    // inside a value would become "&" and cut that value in two.
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
    if (!uri) return items;
    const char* query = g_uri_get_query(uri);
    if (query) {
        gchar** parts = g_strsplit(query, "&", -1);
        for (gchar** part = parts; *part; ++part) {
            const char* equals = std::strchr(*part, '=');
            const char* start = *part;
            std::string name = equals ? std::string(start, equals) : std::string(start);
            gchar* decodedName = g_uri_unescape_string(name.c_str(), nullptr);
            gchar* decodedValue = equals ? g_uri_unescape_string(equals + 1, nullptr) : nullptr;
            // An item without "=" or with a broken escape is dropped, "a=" gives an empty value,
            // and the last of several equal names wins. For example, "qrdata=a%26b&x" yields just
            // qrdata with the value "a&b".
            if (decodedName && decodedValue) items[decodedName] = decodedValue;
            g_free(decodedName);
            g_free(decodedValue);
        }
        g_strfreev(parts);
    }
    g_uri_unref(uri);
    return items;
}

json readConfig() {
    std::ifstream in(options.stateDir / "config.json");
    if (!in) return json::object();
    // With exceptions turned off, malformed JSON comes back as a discarded value, which is not an
    // object, so a broken file acts like a missing one.
    json config = json::parse(in, nullptr, false);
    return config.is_object() ? config : json::object();
}

// A value of another type is treated like an absent key: a numeric retCode, for instance, gives
// the fallback.
std::string textOf(const json& object, const char* key, const std::string& fallback = "") {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// curl may deliver the body in several pieces, so each is appended. Returning any other number
// than the bytes received would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The sandbox gateway's word on the transaction of the QR data; null when it cannot be asked.
json inquire(const std::string& gateway, const std::string& caFile, const std::string& qrData) {
    if (gateway.empty()) return nullptr;
    CURL* curl = curl_easy_init();
    if (!curl) return nullptr;
    const std::string address = "https://" + gateway + "/sandbox/wallet/inquiry";
    const std::string body = json{{"qrData", qrData}}.dump();
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // Setting the fields makes this a POST. curl keeps only the pointer, so body has to outlive
    // the perform call, as do the headers.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // Limits the whole request to 20 seconds, during which the main loop stands still.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Status stays 0 when no response arrived. Transport errors and any status but 200 both end as
    // null, which handOff turns into its default code.
    if (code != CURLE_OK || status != 200) return nullptr;
    json parsed = json::parse(answer, nullptr, false);
    return parsed.is_object() ? parsed : json();
}

void record(const json& entry) {
    std::ofstream out(options.stateDir / "handoffs.jsonl", std::ios::app);
    // The replace handler puts a substitute character in place of invalid UTF-8, which a decoded
    // URL can contain; the default handler would throw. Each entry takes one line.
    out << entry.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

// Allocated by handOff for one timer and deleted by openLaterReturn. Each instance stands for one
// hold on app, which the same callback releases.
struct PendingReturn {
    GApplication* app;
    std::string url;
};

void openReturn(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::fprintf(stderr, "sandbox-wallet: the return URL could not be opened: %s\n", error ? error->message : "");
        // A failed launch adds a second line after the hand-off's own entry.
        record({{"pid", ::getpid()}, {"returnFailed", url}});
    }
    g_clear_error(&error);
}

gboolean openLaterReturn(gpointer data) {
    auto* pending = static_cast<PendingReturn*>(data);
    openReturn(pending->url);
    g_application_release(pending->app);
    delete pending;
    // The timer must not fire again, because its data has just been deleted.
    return G_SOURCE_REMOVE;
}

void handOff(GApplication* app, const std::string& url) {
    const json config = readConfig();
    auto items = queryItems(url);
    const std::string qrData = items.count("qrdata") ? items["qrdata"] : "";
    const std::string returnScheme = items.count("urlscheme") ? items["urlscheme"] : "";
    const json inquiry = inquire(textOf(config, "gateway", env("OBRIX_GATEWAY_SERVICE_HOST")),
                                 textOf(config, "caFile", env("OBRIX_CA_FILE")), qrData);
    // The test's choice first, then the gateway's word; a gateway that cannot be asked gives "1008".
    std::string retCode = textOf(config, "retCode", inquiry.is_object() ? textOf(inquiry, "retCode", "1008") : "1008");
    // A configured query replaces the whole default one, so retCode then shows up only in the log
    // line below.
    const std::string query = textOf(config, "query", "source=" + options.appId + "&retCode=" + retCode);
    const std::string returnURL = returnScheme + "://payment/result?" + query;
    int returns = config.contains("returns") && config["returns"].is_number_integer() ? config["returns"].get<int>() : 1;
    const int interval = config.contains("returnIntervalMs") && config["returnIntervalMs"].is_number_integer()
                             ? config["returnIntervalMs"].get<int>()
                             : 1500;
    // Written before any return is opened, so the entry is already there when the merchant app
    // starts. Items missing from the URL are stored as null, unlike empty ones.
    record({{"pid", ::getpid()},
            {"url", url},
            {"qrdata", items.count("qrdata") ? json(qrData) : json()},
            {"source", items.count("source") ? json(items["source"]) : json()},
            {"urlscheme", items.count("urlscheme") ? json(returnScheme) : json()},
            {"inquiry", inquiry},
            {"returnURL", returnScheme.empty() ? json() : json(returnURL)},
            {"returns", returnScheme.empty() ? 0 : returns}});
    std::fprintf(stderr, "sandbox-wallet: hand-off from %s, returning %s\n",
                 items.count("source") ? items["source"].c_str() : "?", retCode.c_str());
    if (returnScheme.empty() || returns < 1) return;
    openReturn(returnURL);
    for (int i = 1; i < returns; ++i) {
        // One hold per timer keeps the application from ending before it fires. With returns 3 and
        // interval 1500, the first return opens at once and the others after 1500 and 3000 ms.
        g_application_hold(app);
        g_timeout_add(static_cast<guint>(interval * i), openLaterReturn, new PendingReturn{app, returnURL});
    }
}

void opened(GApplication* app, GFile** files, gint count, gchar*, gpointer) {
    g_application_hold(app);
    for (gint i = 0; i < count; ++i) {
        gchar* uri = g_file_get_uri(files[i]);
        if (uri) handOff(app, uri);
        g_free(uri);
    }
    g_application_release(app);
}

void activated(GApplication*, gpointer) {
    std::fprintf(stderr, "sandbox-wallet: started without a hand-off URL\n");
}

}  // namespace

int main(int argc, char** argv) {
    options.appId = env("OBRIX_DEFAULT_WALLET_BUNDLE_ID", "com.quarnpay.wallet");
    // Falls back from XDG_STATE_HOME to .local/state under HOME, and to /tmp when HOME is unset
    // too.
    options.stateDir = env("XDG_STATE_HOME", env("HOME", "/tmp") + "/.local/state") + "/obrix-sandbox-wallet";
    // Our own options come first; the rest (the URLs) goes to the application.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last, without a value, fails this test and is passed on to the
        // application with the URLs.
        if ((arg == "--state-dir" || arg == "--app-id") && i + 1 < argc) {
            if (arg == "--state-dir") options.stateDir = argv[i + 1];
            else options.appId = argv[i + 1];
            ++i;
        } else if (arg == "--help") {
            std::printf("usage: obrix-sandbox-wallet [--state-dir DIR] [--app-id ID] [URL ...]\n");
            return 0;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!g_application_id_is_valid(options.appId.c_str())) {
        std::fprintf(stderr, "sandbox-wallet: not an application identifier: %s\n", options.appId.c_str());
        return 2;
    }
    std::error_code ignored;
    fs::create_directories(options.stateDir, ignored);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    GApplication* app = g_application_new(options.appId.c_str(), G_APPLICATION_HANDLES_OPEN);
    // Ends soon after its last hand-off; a later one starts it again.
    g_application_set_inactivity_timeout(app, 1500);
    g_signal_connect(app, "open", G_CALLBACK(opened), nullptr);
    g_signal_connect(app, "activate", G_CALLBACK(activated), nullptr);
    GError* error = nullptr;
    // Registering settles whether this process is the primary instance. A process that only
    // forwards its URLs is remote and leaves no line in pids.
    if (g_application_register(app, nullptr, &error) && !g_application_get_is_remote(app)) {
        std::ofstream(options.stateDir / "pids", std::ios::app) << ::getpid() << "\n";
    }
    g_clear_error(&error);
    // The argument array must end in a null pointer, which the count passed below leaves out.
    rest.push_back(nullptr);
    const int status = g_application_run(app, static_cast<int>(rest.size()) - 1, rest.data());
    g_object_unref(app);
    curl_global_cleanup();
    return status;
}

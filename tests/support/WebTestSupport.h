#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include <glib.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Web/WebView.h"
#include "support/TestTime.h"

namespace obrix::test {

// Points the user data and cache folders at a fresh temporary folder before anything reads them, so that the
// web engine's default data store never writes into the real home. Call before the first web view.
inline const std::string& privateUserFolders() {
    static const std::string root = [] {
        gchar* made = g_dir_make_tmp("obrix-web-XXXXXX", nullptr);
        std::string folder = made ? made : "/tmp";
        g_free(made);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        return folder;
    }();
    return root;
}

// Processes of the web engine whose names start with the prefix (all of them: "WebKit"; the web content
// processes: "WebKitWebProces") that descend from this process.
inline std::vector<int> webEngineProcessIds(const std::string& prefix = "WebKit") {
    std::map<int, int> parent;
    std::map<int, std::string> name;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            auto open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            name[pid] = line.substr(open + 1, close - open - 1);
            int ppid = 0;
            char state = 0;
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
            if (state == 'Z') continue;
            parent[pid] = ppid;
        }
        closedir(proc);
    }
    const int self = getpid();
    std::vector<int> found;
    for (const auto& [pid, ppid] : parent) {
        if (name[pid].rfind(prefix, 0) != 0) continue;
        for (int up = ppid, hops = 0; up > 1 && hops < 16; up = parent.count(up) ? parent[up] : 0, ++hops)
            if (up == self) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

inline int webEngineProcessCount() { return static_cast<int>(webEngineProcessIds().size()); }

// Runs the main queue until the engine's processes of this process have ended (bounded, scaled); true when
// they have.
inline bool webEngineProcessesEnd(std::chrono::milliseconds bound = std::chrono::seconds(15)) {
    return platform::MainQueue::runUntil([] { return webEngineProcessCount() == 0; }, scaled(bound));
}

// The engine's views still alive in this process: in their offscreen windows or in a desktop window. One
// goes when its web view has gone and the queue has taken its widgets down.
inline int webEngineViewCount() {
    int count = 0;
    const auto countIn = [&count](GtkWidget* widget, auto& self) -> void {
        if (WEBKIT_IS_WEB_VIEW(widget)) {
            ++count;
            return;
        }
        if (!GTK_IS_CONTAINER(widget)) return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next) self(GTK_WIDGET(child->data), self);
        g_list_free(children);
    };
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) countIn(GTK_WIDGET(window->data), countIn);
    g_list_free(windows);
    return count;
}

// Runs the main queue until the pages of the test are gone (bounded, scaled): no engine view is left and
// their web content processes have ended. The engine's other processes serve the data store and may stay.
inline bool webPagesGone(std::chrono::milliseconds bound = std::chrono::seconds(15)) {
    return platform::MainQueue::runUntil(
        [] { return webEngineViewCount() == 0 && webEngineProcessIds("WebKitWebProces").empty(); }, scaled(bound));
}

// The value of the script in the web view's page, or nothing when it fails or gives no answer within the
// bound (scaled); an answer that comes later finds nobody waiting.
inline std::optional<nlohmann::ordered_json> pageValue(const std::shared_ptr<platform::WebView>& webView,
                                                       const std::string& script,
                                                       std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    struct Look {
        bool answered = false;
        std::optional<nlohmann::ordered_json> value;
    };
    auto look = std::make_shared<Look>();
    webView->evaluateJavaScript(script, [look](std::optional<nlohmann::ordered_json> value, std::shared_ptr<platform::Error>) {
        look->value = std::move(value);
        look->answered = true;
    });
    platform::MainQueue::runUntil([&] { return look->answered; }, scaled(bound));
    return look->value;
}

// Looks at the page until the script gives true, within the bound (scaled); true when it did. Only the page
// can answer, so it is asked again a short beat after each answer: the wait ends within a beat of the page
// coming to hold, and the page's own work is not crowded out by the looks.
inline bool pageHolds(const std::shared_ptr<platform::WebView>& webView, const std::string& script,
                      std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    constexpr auto beat = std::chrono::milliseconds(10);
    const auto end = std::chrono::steady_clock::now() + scaled(bound);
    for (;;) {
        if (auto value = pageValue(webView, script); value && *value == true) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        platform::MainQueue::runFor(beat);
    }
}

// A plain TCP server on a free loopback port: each connection's first read goes to the handler, which
// answers on the socket; the server closes it afterwards.
class LoopbackServer {
public:
    using Handler = std::function<void(int client, const std::string& request)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = bindLoopback(port_);
        listen(fd_, 16);
        thread_ = std::thread([this] {
            for (;;) {
                int client = accept(fd_, nullptr, nullptr);
                if (client < 0) return;
                char buffer[8192];
                const auto got = read(client, buffer, sizeof buffer);
                handler_(client, std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0));
                close(client);
            }
        });
    }
    ~LoopbackServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // A socket bound to a free loopback port, and that port.
    static int bindLoopback(int& port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        return fd;
    }

private:
    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A free loopback port nothing listens on.
inline int closedPort() {
    int port = 0;
    close(LoopbackServer::bindLoopback(port));
    return port;
}

}  // namespace obrix::test

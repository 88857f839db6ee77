/*
 * Support shared by the web view code: a single toolkit start, conversion of engine errors, and a
 * second look at certificates the system store refused. That second look uses a process-wide
 * certificate file, which is set through WebView and read under a lock.
 */
#include "Platform/Web/WebEngine.h"

#include <mutex>

#include <gtk/gtk.h>

#include "Platform/Web/WebView.h"

namespace obrix::platform::web {

namespace {

// Guards trustFile; the getter returns a copy, so callers hold no reference into it after
// unlocking.
std::mutex trustMutex;
std::optional<std::string> trustFile;

}  // namespace

bool toolkitReady() {
    // A static's initialiser runs once even with several threads, so a failed start is also
    // remembered and logged once.
    static const bool ready = [] {
        if (gtk_init_check(nullptr, nullptr)) return true;
        g_message("obrix web view: no display could be opened (DISPLAY or WAYLAND_DISPLAY); web pages cannot load");
        return false;
    }();
    return ready;
}

Error errorFrom(const GError* error) {
    if (!error) return Error(Error::URLErrorDomain, -1, "unknown error");
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return Error(Error::URLErrorDomain, Error::URLErrorCancelled, error->message ? error->message : "cancelled");
    return Error(g_quark_to_string(error->domain), error->code, error->message ? error->message : "");
}

bool trustedByAdditionalAuthorities(GTlsCertificate* certificate, GTlsCertificateFlags errors, const std::string& host,
                                    guint16 port) {
    // Only an authority the system store lacks can be made up for; anything else wrong stays wrong.
    if (errors != G_TLS_CERTIFICATE_UNKNOWN_CA) return false;
    auto file = WebView::additionalTrustedCertificatesFile();
    if (!file) return false;
    GError* error = nullptr;
    // The file is opened anew on each call, so a changed file counts from the next check.
    GTlsDatabase* database = g_tls_file_database_new(file->c_str(), &error);
    if (!database) {
        g_clear_error(&error);
        return false;
    }
    GSocketConnectable* identity = g_network_address_new(host.c_str(), port);
    // Checks the chain again, for this host and for server use, against the extra file alone. A
    // check that cannot be completed returns a nonzero flag and so counts as refused.
    GTlsCertificateFlags result =
        g_tls_database_verify_chain(database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                    nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    g_clear_error(&error);
    g_object_unref(identity);
    g_object_unref(database);
    return result == 0;
}

// A leaf, an intermediate and a root count as 3; a null certificate counts as 0.
std::size_t chainLength(GTlsCertificate* certificate) {
    std::size_t count = 0;
    for (GTlsCertificate* c = certificate; c; c = g_tls_certificate_get_issuer(c)) ++count;
    return count;
}

}  // namespace obrix::platform::web

namespace obrix::platform {

void WebView::setAdditionalTrustedCertificatesFile(std::optional<std::string> pemFile) {
    std::lock_guard lock(web::trustMutex);
    web::trustFile = std::move(pemFile);
}

std::optional<std::string> WebView::additionalTrustedCertificatesFile() {
    std::lock_guard lock(web::trustMutex);
    return web::trustFile;
}

bool WebView::canMakeEngineViews() { return web::toolkitReady(); }

}  // namespace obrix::platform

// A shop's wallet return on an application object of its own: a GtkApplication with the bundle's identifier
// hands the URLs that open it to the framework from its "open" handler.
//
//   obrix-wallet-gtk-shop [URL ...]
#include <gtk/gtk.h>

#include <obrix/Obrix.h>

void forwardReturnURLs(GtkApplication* app) {
    obrix::platform::Application::sharedApplication()->setMainBundlePath("/opt/example-shop");
    g_signal_connect(app, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer) {
        for (gint i = 0; i < count; ++i) {
            gchar* uri = g_file_get_uri(files[i]);
            obrix::PaymentRequestManager::handleOpenURL(uri);
            g_free(uri);
        }
    }), nullptr);
}

int main(int argc, char** argv) {
    GtkApplication* app = gtk_application_new("com.example.shop", G_APPLICATION_HANDLES_OPEN);
    forwardReturnURLs(app);
    // The shop's own window would be made on "activate"; the framework's main queue is GLib's default main
    // context, which g_application_run runs.
    g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
    const int status = g_application_run(G_APPLICATION(app), argc, argv);
    g_object_unref(app);
    return status;
}

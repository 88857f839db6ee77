/*
 * Feeds made-up mouse and keyboard events to a GTK widget through gtk_main_do_event, as if they
 * came from the display's own pointer and keyboard. Both functions take focus first and need the
 * widget's GDK window. Events are dispatched one by one before the call returns.
 */
#include "Platform/Web/PayerInput.h"

namespace obrix::platform::web {

void tapAtPoint(GtkWidget* widget, Point point) {
    gtk_widget_grab_focus(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    // The motion comes first, so the page sees the pointer at the point before the button goes
    // down there.
    for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        if (type == GDK_MOTION_NOTIFY) {
            // gdk_event_free releases the event's window, so each event needs a reference of its
            // own.
            event->motion.window = GDK_WINDOW(g_object_ref(window));
            event->motion.send_event = TRUE;
            event->motion.time = GDK_CURRENT_TIME;
            event->motion.x = point.x;
            event->motion.y = point.y;
        } else {
            event->button.window = GDK_WINDOW(g_object_ref(window));
            event->button.send_event = TRUE;
            event->button.time = GDK_CURRENT_TIME;
            event->button.x = point.x;
            event->button.y = point.y;
            event->button.button = 1;
            // An event's state describes the moment before it, so the release reports button 1 as
            // still held.
            if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
        }
        gdk_event_set_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

void typeText(GtkWidget* widget, const std::string& text) {
    gtk_widget_grab_focus(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    // Checking the whole text first means invalid UTF-8 types nothing rather than a part. A NUL
    // inside the text fails this check too, so the loop below, which stops at a NUL, reaches the
    // real end.
    if (!window || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar character = g_utf8_get_char(p);
        // A character without a named key still gets a keyval: U+4E2D becomes 0x01004E2D.
        const guint keyval = character == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(character);
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(window));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.keyval = keyval;
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            // The first key that yields the keyval lends its hardware code and group. If the
            // keymap has none, both stay zero and the keyval alone names the character.
            if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
                event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
                event->key.group = static_cast<guint8>(keys[0].group);
            }
            g_free(keys);
            gdk_event_set_device(event, keyboard);
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }
}

}  // namespace obrix::platform::web

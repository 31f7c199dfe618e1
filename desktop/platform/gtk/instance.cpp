#include "instance.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace platform::gtk {
namespace {

// How long a second start waits for the first to answer.
constexpr int answer_within_ms = 5000;

constexpr char interface_xml[] = R"(<node>
  <interface name="org.orvanta.Instance">
    <method name="ComeForward">
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

struct Owner {
    std::function<void()> come_forward;
};

// The launcher's startup id lets the window manager give the first
// process's window the focus this start was given.
void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
    const gchar* startup_id = nullptr;
    g_variant_get(parameters, "(&s)", &startup_id);
    if (startup_id && *startup_id) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window; window = window->next)
            gtk_window_set_startup_id(GTK_WINDOW(window->data), startup_id);
        g_list_free(windows);
    }
    static_cast<Owner*>(data)->come_forward();
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// A bus the session names: its address in the environment, or the user's
// bus socket. None is started for us.
bool session_has_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    const bool there = g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    return there;
}

std::string object_path(const std::string& name) {
    std::string path = "/" + name;
    for (char& c : path)
        if (c == '.') c = '/';
    return path;
}

enum class Asked { owned, taken, failed };

Asked request_name(GDBusConnection* bus, const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, answer_within_ms, nullptr, nullptr);
    if (!reply) return Asked::failed;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // 1: now ours; 4: ours already.
    return answer == 1 || answer == 4 ? Asked::owned : Asked::taken;
}

enum class Answer { came_forward, gone, silent };

Answer ask_to_come_forward(GDBusConnection* bus, const std::string& name) {
    const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, name.c_str(), object_path(name).c_str(), "org.orvanta.Instance", "ComeForward",
        g_variant_new("(s)", startup_id ? startup_id : ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        answer_within_ms, nullptr, &error);
    if (reply) {
        g_variant_unref(reply);
        return Answer::came_forward;
    }
    // The owner ended between our request and this call.
    const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    g_error_free(error);
    return gone ? Answer::gone : Answer::silent;
}

}  // namespace

// The object is there before the name is ours, so a call that finds the
// name finds the object. A bus that fails leaves this process on its own.
InstanceClaim claim_instance(const std::string& name, std::function<void()> come_forward) {
    if (!session_has_bus()) return InstanceClaim::ours;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return InstanceClaim::ours;

    static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    auto* owner = new Owner{std::move(come_forward)};
    const guint registration =
        g_dbus_connection_register_object(bus, object_path(name).c_str(), node->interfaces[0], &vtable, owner,
                                          [](gpointer data) { delete static_cast<Owner*>(data); }, nullptr);
    g_dbus_node_info_unref(node);

    // The bus keeps the connection, and with it the name, until the
    // process ends.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (request_name(bus, name)) {
        case Asked::owned:
            return InstanceClaim::ours;
        case Asked::failed:
            if (registration) g_dbus_connection_unregister_object(bus, registration);
            return InstanceClaim::ours;
        case Asked::taken:
            break;
        }
        switch (ask_to_come_forward(bus, name)) {
        case Answer::came_forward:
            return InstanceClaim::came_forward;
        case Answer::silent:
            return InstanceClaim::not_answering;
        case Answer::gone:
            break;
        }
    }
    return InstanceClaim::not_answering;
}

}  // namespace platform::gtk

/*
 * Serves the asset scheme without blocking the web context's thread. on_request packs the request,
 * its URL and the requesting view's origin into an AssetTask, then a GTask runs the handler on
 * GLib's thread pool. hand_over turns the answer into a WebKit response back on the thread that
 * created the GTask. The task's data, and with it the request reference, is freed by free_task
 * once the GTask is finalized. set_webview_origin tags views under the same key that on_request
 * reads.
 */
#include "asset_requests.h"

#include <string>


namespace platform::gtk {
namespace {

// Where each web view keeps its origin (a char*).
constexpr char webview_origin_key[] = "platform-webview-origin";

// One request in flight: what the worker needs, and the answer it leaves.
struct AssetTask {
    // Points at the handler given at registration, shared by all requests.
    const AssetHandler* assets;
    WebKitURISchemeRequest* request;  // a reference held until the answer is handed over
    std::string url;
    // Stays "null" when the request has no web view or the view was never tagged.
    std::string webview_origin;
    AssetAnswer answer;
};

// Runs as the GTask's data destroy notify, so the request reference taken in on_request lasts
// through hand_over.
void free_task(gpointer data) {
    auto* task = static_cast<AssetTask*>(data);
    g_object_unref(task->request);
    delete task;
}

// On a worker of GLib's thread pool: only the platform's pure code runs here.
void build_answer(GTask* gtask, gpointer, gpointer data, GCancellable*) {
    auto* task = static_cast<AssetTask*>(data);
    // Only the handler and plain strings are used here, never a WebKit object.
    task->answer = (*task->assets)(task->url, task->webview_origin);
    // The value is ignored; returning is what schedules hand_over.
    g_task_return_boolean(gtask, TRUE);
}

// Back on the web context's thread: WebKit's objects are touched only here.
void hand_over(GObject*, GAsyncResult* result, gpointer) {
    auto* task = static_cast<AssetTask*>(g_task_get_task_data(G_TASK(result)));
    AssetAnswer& answer = task->answer;

    // The body is moved to the heap so GBytes can point at it without copying; the free function
    // deletes it when the last holder of the bytes lets go.
    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer b) { delete static_cast<std::string*>(b); },
                                               body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    // The stream and the response keep their own references, so the local ones are dropped at
    // once.
    g_object_unref(stream);
    g_bytes_unref(bytes);

    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        // The name is copied to get a NUL-terminated string for the C API.
        soup_message_headers_append(headers, std::string(name).c_str(), value.c_str());
        // Only this exact spelling also sets the response's content type; "content-type" would go
        // into the headers alone.
        if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

    // Finishes the request on the thread that owns it.
    webkit_uri_scheme_request_finish_with_response(task->request, response);
    g_object_unref(response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* task = new AssetTask{static_cast<const AssetHandler*>(data),
                               WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                               webkit_uri_scheme_request_get_uri(request),
                               "null",
                               {}};
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
        if (auto* origin = static_cast<const char*>(g_object_get_data(G_OBJECT(view), webview_origin_key)))
            task->webview_origin = origin;

    // No source object or cancellable: once started, a request always runs to its answer. The
    // callback runs in this thread's default main context.
    GTask* gtask = g_task_new(nullptr, nullptr, hand_over, nullptr);
    g_task_set_task_data(gtask, task, free_task);
    g_task_run_in_thread(gtask, build_answer);
    // Running in a thread keeps the task alive, so this reference can go now.
    g_object_unref(gtask);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const std::string& scheme,
                           const AssetHandler& assets) {
    // The handler is passed as plain user data with no destroy notify; build_answer only reads
    // through it.
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_request,
                                           const_cast<AssetHandler*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Secure so pages under the scheme count as secure contexts; CORS-enabled so the answers'
    // Access-Control-Allow-Origin headers are honoured.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void set_webview_origin(WebKitWebView* view, const std::string& origin) {
    // The view owns the copy; g_free runs when the tag is replaced or the view is finalized.
    g_object_set_data_full(G_OBJECT(view), webview_origin_key, g_strdup(origin.c_str()), g_free);
}

}  // namespace platform::gtk

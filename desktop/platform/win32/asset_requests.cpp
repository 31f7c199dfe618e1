#include "asset_requests.h"

#include <shlwapi.h>

#include "system/windows_text.h"

namespace platform::win32 {
namespace {

// One request in flight. Its runtime objects are touched, and let go, on the
// main thread only; the worker reads the texts and writes the answer.
struct PendingRequest {
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
    const AssetHandler* assets;
    MainThread* main_thread;
    std::string url;
    std::string webview_origin;
    AssetAnswer answer;
};

std::wstring reason_phrase(int status) {
    switch (status) {
    case 200: return L"OK";
    case 500: return L"Internal Server Error";
    default: return L"";
    }
}

// The headers as the runtime takes them: "Name: value" lines.
std::wstring header_lines(const AssetAnswer& answer) {
    std::string lines;
    for (const auto& [name, value] : answer.headers) {
        if (!lines.empty()) lines += "\r\n";
        lines.append(name).append(": ").append(value);
    }
    return system::to_utf16(lines);
}

// Back on the main thread: the response is made and handed over.
void respond(std::unique_ptr<PendingRequest> request) {
    const AssetAnswer& answer = request->answer;
    ComPtr<IStream> body;
    body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                  static_cast<UINT>(answer.body.size())));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (body && SUCCEEDED(request->environment->CreateWebResourceResponse(
                    body.Get(), answer.status, reason_phrase(answer.status).c_str(), header_lines(answer).c_str(),
                    &response)))
        request->args->put_Response(response.Get());
    if (request->deferral) request->deferral->Complete();
}

// On a worker of the thread pool: only the platform's pure code runs here.
void CALLBACK build_answer(PTP_CALLBACK_INSTANCE, void* context) {
    auto* request = static_cast<PendingRequest*>(context);
    request->answer = (*request->assets)(request->url, request->webview_origin);
    // Should the loop be gone, the request is left as it is: the process is ending.
    request->main_thread->post([request] { respond(std::unique_ptr<PendingRequest>(request)); });
}

}  // namespace

Status serve_asset_origin(ICoreWebView2* web_view, const WebViewShared& shared, const std::string& webview_origin) {
    const std::wstring filter = system::to_utf16(shared.asset_origin.base_url + "*");
    if (FAILED(web_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)))
        return fail("cannot serve the asset origin");

    ComPtr<ICoreWebView2Environment> environment = shared.environment;
    auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        [environment, &shared, webview_origin](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return S_OK;
            auto pending = std::make_unique<PendingRequest>(PendingRequest{
                environment, args, nullptr, &shared.assets, &shared.main_thread, take_text(uri), webview_origin, {}});
            if (SUCCEEDED(args->GetDeferral(&pending->deferral)) &&
                TrySubmitThreadpoolCallback(build_answer, pending.get(), nullptr)) {
                pending.release();
                return S_OK;
            }
            // No deferral or no worker: answered at once, here.
            pending->answer = shared.assets(pending->url, webview_origin);
            respond(std::move(pending));
            return S_OK;
        });
    EventRegistrationToken token;
    if (FAILED(web_view->add_WebResourceRequested(handler.Get(), &token))) return fail("cannot serve the asset origin");
    return Done{};
}

}  // namespace platform::win32

/*
 * Builds the request and response objects used for web resource requests, and turns a response
 * into a JSON record for the log. A request is fixed to a GET of its URI, with no body and an
 * empty header set. A response parses its header text into an ordered list of name and value
 * pairs. get_Headers always returns that same ResponseHeaders object, so headers appended through
 * it show up when describe_response later lists them. describe_response reads status, reason and
 * body through the interface, but can list headers only for responses made here.
 */
#include "web_resource.h"

#include <cwctype>

namespace standin {
namespace {

using Header = std::pair<std::wstring, std::wstring>;

// Compares names without regard to case; a null b never matches, so lookups with a null name find
// nothing.
bool same_name(const std::wstring& a, const wchar_t* b) { return b && _wcsicmp(a.c_str(), b) == 0; }

// Strips iswspace characters from both ends, which also removes a trailing \r from CRLF-separated
// lines; an all-space string becomes empty.
std::wstring trimmed(std::wstring text) {
    auto space = [](wchar_t c) { return std::iswspace(c) != 0; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start])) ++start;
    return text.substr(start);
}

std::vector<Header> parse_headers(const std::wstring& text) {
    std::vector<Header> headers;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        std::size_t colon = line.find(L':');
        if (colon == std::wstring::npos || colon == 0) continue;
        headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return headers;
}

// Encodes three bytes as four digits per round. A last group of one byte yields two digits and
// "==", and a last group of two bytes yields three digits and "=", so 4 input bytes give 8
// characters.
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        text += digits[(group >> 18) & 63];
        text += digits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return text;
}

// From the stream's current position, as the runtime reads it.
std::string read_all(IStream* stream) {
    std::string bytes;
    if (!stream) return bytes;
    // Reads 4096-byte chunks until Read fails or reports zero bytes, keeping whatever arrived
    // before a failure.
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    return bytes;
}

// A request carries no headers.
class RequestHeaders : public ComObject<ICoreWebView2HttpRequestHeaders> {
public:
    // Clears the out-parameter and reports ERROR_NOT_FOUND for any name, as an empty header set
    // would.
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR* value) override {
        if (value) *value = nullptr;
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL* value) override {
        if (!value) return E_POINTER;
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override { return E_NOTIMPL; }
};

class Request : public ComObject<ICoreWebView2WebResourceRequest> {
public:
    explicit Request(std::wstring uri) : uri_(std::move(uri)) {}

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return hand_out(L"GET", method); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    // S_OK with a null stream means the request has no body.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        if (!content) return E_POINTER;
        *content = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    // Each call hands out a new, empty headers object, whose only reference passes to the caller
    // through Detach.
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        if (!headers) return E_POINTER;
        *headers = make<RequestHeaders>().Detach();
        return S_OK;
    }

private:
    std::wstring uri_;
};

class ResponseHeaders : public ComObject<ICoreWebView2HttpResponseHeaders> {
public:
    explicit ResponseHeaders(std::vector<Header> headers) : headers_(std::move(headers)) {}

    const std::vector<Header>& headers() const { return headers_; }

    // Appends at the end without replacing, so a name can appear twice, and GetHeader keeps
    // returning the earlier value.
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
        if (!name || !value) return E_INVALIDARG;
        headers_.emplace_back(name, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
        if (!value) return E_POINTER;
        *value = find(name) != nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        if (!value) return E_POINTER;
        *value = nullptr;
        // value is already null here, so a missing name returns ERROR_NOT_FOUND with a null
        // out-parameter.
        const Header* header = find(name);
        return header ? hand_out(header->second, value) : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override { return E_NOTIMPL; }

private:
    // Scans in order and returns the first case-insensitive match, or nullptr.
    const Header* find(LPCWSTR name) const {
        for (const auto& header : headers_)
            if (same_name(header.first, name)) return &header;
        return nullptr;
    }

    std::vector<Header> headers_;
};

class Response : public ComObject<ICoreWebView2WebResourceResponse> {
public:
    // Parses the header text once, at construction; the content stream is held by reference and is
    // not read until something asks for it.
    Response(IStream* content, int status, std::wstring reason, const std::wstring& headers)
        : content_(content),
          status_(status),
          reason_(std::move(reason)),
          headers_(make<ResponseHeaders>(parse_headers(headers))) {}

    const ResponseHeaders& headers() const { return *headers_.Get(); }

    // CopyTo adds a reference for the caller; when no content is set, it hands back null with
    // S_OK.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        if (!content) return E_POINTER;
        return content_.CopyTo(content);
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        content_ = content;
        return S_OK;
    }
    // Always returns the same ResponseHeaders object with one reference added, so changes made
    // through it are seen by describe_response.
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
        if (!headers) return E_POINTER;
        *headers = headers_.Get();
        (*headers)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        if (!status) return E_POINTER;
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        status_ = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return hand_out(reason_, reason); }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        if (!reason) return E_INVALIDARG;
        reason_ = reason;
        return S_OK;
    }

private:
    ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    ComPtr<ResponseHeaders> headers_;
};

}  // namespace

// The URI is copied into the request; method, body and headers are fixed.
ComPtr<ICoreWebView2WebResourceRequest> make_request(const std::wstring& uri) { return make<Request>(uri); }

ComPtr<ICoreWebView2WebResourceResponse> make_response(IStream* content, int status, const std::wstring& reason,
                                                       const std::wstring& headers) {
    return make<Response>(content, status, reason, headers);
}

// Getter results are not checked: a failing get_StatusCode leaves status at 0, and a failing
// get_ReasonPhrase leaves reason null.
json describe_response(ICoreWebView2WebResourceResponse* response) {
    int status = 0;
    response->get_StatusCode(&status);
    LPWSTR reason = nullptr;
    response->get_ReasonPhrase(&reason);
    ComPtr<IStream> content;
    response->get_Content(&content);
    json record{{"status", status}, {"reason", text_or_null(reason)}, {"body_base64", base64(read_all(content.Get()))}};
    // Freed only after the record has been built from it.
    CoTaskMemFree(reason);
    // Only the stand-in's own responses can list their headers: the
    // interface's iterator is not declared.
    json headers = nullptr;
    // dynamic_cast relies on RTTI for the COM pointer; for a response object made elsewhere it
    // yields null, and headers stays JSON null.
    if (auto* own = dynamic_cast<Response*>(response)) {
        headers = json::array();
        // Each pair is written as a two-element array in stored order, so appended headers follow
        // the parsed ones.
        for (const auto& [name, value] : own->headers().headers())
            headers.push_back({utf8(name.c_str()), utf8(value.c_str())});
    }
    record["headers"] = headers;
    return record;
}

}  // namespace standin

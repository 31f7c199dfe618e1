#pragma once
// Web resources: the request the runtime hands over and the response the
// caller answers it with.
#include "runtime.h"

namespace standin {

ComPtr<ICoreWebView2WebResourceRequest> make_request(const std::wstring& uri);

// A response with headers given as "Name: value" lines.
ComPtr<ICoreWebView2WebResourceResponse> make_response(IStream* content, int status, const std::wstring& reason,
                                                       const std::wstring& headers);

// A response as the log shows it: status, reason, headers in their order
// and the body read whole from its stream.
json describe_response(ICoreWebView2WebResourceResponse* response);

}  // namespace standin

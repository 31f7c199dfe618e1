#pragma once
#include "runtime.h"

namespace standin {

// A controller, with its web view, in the parent window.
ComPtr<ICoreWebView2Controller> make_controller(HWND parent);

}  // namespace standin

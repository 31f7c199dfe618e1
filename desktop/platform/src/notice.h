#pragma once
// The notice above a window's page: one line to tell or ask, a second line
// when there is more to say, and the buttons that answer it. The platform's
// rules write it; each backend draws it in its one notice bar.
#include <string>
#include <vector>

namespace platform {

struct Notice {
    // How it is drawn: a question waits for an answer, a warning for a page
    // in trouble, a failure for something that could not be done.
    enum class Kind { information, question, warning, failure };
    struct Button {
        std::string label;
        int answer;  // what pressing it answers, never `closed`
    };
    // The answer of the close button.
    static constexpr int closed = -1;

    Kind kind = Kind::information;
    std::string text;
    std::string detail;  // the second line, or empty
    std::vector<Button> buttons;
    bool can_close = false;  // a close button, answering `closed`
};

}  // namespace platform

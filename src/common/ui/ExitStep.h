#pragma once
// The "user left this box" step of a window's box. It runs when the focus moves from the box to
// another control of the same window, and not when the focus goes to another window: a message
// box, a picker or another program taking the focus does not run it again (a refusal box shown by
// the step itself would otherwise run the step a second time when it opens).
//
//   OnExitWithinWindow(edtitlezhekoulv, [this] { edtitlezhekoulvExit(); });
#include <functional>

class QWidget;

namespace tavrin {

// Runs step whenever the focus moves from box to another widget of box's window. The connection
// ends with the box.
void OnExitWithinWindow(QWidget *box, std::function<void()> step);

} // namespace tavrin

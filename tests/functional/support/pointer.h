// Real pointer clicks on page elements: the X pointer moved and pressed with xdotool, as a user
// would, so the page sees trusted events through the whole GTK and WebKit input path.
#pragma once

#include <string>

#include "app_harness.h"

namespace pictorium::test {

// Scrolls the element that `element` (a script expression) names into view and clicks its centre.
// False when the element or the window cannot be found.
bool click(App& app, const std::string& element);

}  // namespace pictorium::test

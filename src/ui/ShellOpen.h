#pragma once

#include <functional>
#include <string_view>

class QObject;

namespace Platform {

// Asks the desktop to open an address (a web page in the user's browser, a file with its
// usual program) without waiting for it. `failed` runs, at once or later, when the desktop
// could not: no opener, an opener that cannot start, or one that ends with a failure status.
// Nothing runs after `context` is gone. Needs a running graphical session.
void ShellOpen(std::wstring_view address, QObject& context, const std::function<void()>& failed);

}  // namespace Platform

#pragma once

#include <QString>

#include <optional>

namespace Ui {

// What a path field's text names on this computer. A file:// address stands for the local
// path in it, and only file:///path and file://localhost/path name a local file: with any
// other host (file://server/share, or file://tmp/x, a path missing a slash) or without the
// two slashes (file:/x, file:x) the address is refused, nothing. Text that is not a file:
// address is a path as typed.
std::optional<QString> LocalPathOf(const QString& typed);

}  // namespace Ui

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace IntuneWin {

// Standard Base64 with padding, as the content description carries binary values.
std::string Base64Encode(std::string_view bytes);
// The bytes of `text`, or nothing when it is not the canonical Base64 of some bytes.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace IntuneWin

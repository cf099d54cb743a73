#pragma once

#include <string>
#include <string_view>

// The text with the value of every attribute a PKCS#11 URI carries as a secret (pin-value,
// pin-source, in any case, percent-encoded or not, in the path or the query) replaced by
// kHiddenValue; everything else is kept as it is. What the log and the messages of a run
// show of a key given as pkcs11:...
std::wstring RedactPkcs11Secrets(std::wstring_view text);

inline constexpr std::wstring_view kHiddenValue = L"(hidden)";

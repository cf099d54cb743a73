#pragma once

#include <string>
#include <string_view>

// The Intune app's two files beside the package "<stem>.exe": its content,
// "<stem>.intunewin", and its upload description, "<stem>.intune.json". A name without an
// extension is the stem whole.
inline std::wstring IntuneStem(std::wstring_view packageName)
{
    const std::size_t dot = packageName.rfind(L'.');
    return std::wstring(dot == std::wstring_view::npos || dot == 0 ? packageName : packageName.substr(0, dot));
}

inline std::wstring IntuneContentName(std::wstring_view packageName)
{
    return IntuneStem(packageName) + L".intunewin";
}

inline std::wstring IntuneDescriptionName(std::wstring_view packageName)
{
    return IntuneStem(packageName) + L".intune.json";
}

// What the upload description says when the administrator gives nothing else: the suite's
// name and its maker's. The CID states neither, nor a version.
inline constexpr std::wstring_view kIntuneDefaultName = L"Veskor Endpoint";
inline constexpr std::wstring_view kIntuneDefaultPublisher = L"Veskor Plc";

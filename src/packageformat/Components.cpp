#include "packageformat/Components.h"

#include <algorithm>

const Component* FindComponent(std::string_view folder, bool belowExploitPrevention)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto found = std::ranges::find_if(Components::kAll, [&](const Component* component) {
        return component->exploitPrevention == belowExploitPrevention &&
               std::ranges::equal(component->folder, folder, {}, {}, lower);
    });
    return found == Components::kAll.end() ? nullptr : *found;
}

#pragma once

#include <QString>

#include <string>

#include "platform/StringTable.h"

namespace Ui {

// A wide text as the toolkit takes it.
inline QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// One of the program's numbered texts; empty when the table lacks it.
inline std::wstring LoadText(unsigned id)
{
    return Platform::LoadString(id).value_or(std::wstring());
}

}  // namespace Ui

// The string table's texts as Qt strings, for the windows. A file that shows
// many of them says `using ResText::Text;` and writes Text(ResId::...).
#pragma once

#include <QString>

#include "resources/StringTable.h"

namespace ResText {

// String `id` of the string table (LoadResString) as a QString.
inline QString Text(unsigned id)
{
    return QString::fromStdString(LoadResString(id));
}

} // namespace ResText

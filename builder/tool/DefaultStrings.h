// The texts every installer carries unless its project says otherwise: one
// English text for each named row of the string table.
#pragma once

#include "format/StringRows.h"

namespace lanthorn {

// The English text of a row; empty for rows after the named ones.
const char* DefaultString(StringRow row);

}  // namespace lanthorn

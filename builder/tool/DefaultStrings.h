// The texts every installer carries unless its project says otherwise: one
// English text for each numbered string of the string table.
#pragma once

namespace lanthorn {

const int kDefaultStringCount = 91;

// The English text of string `number`; empty for numbers without one.
const char* DefaultString(int number);

}  // namespace lanthorn

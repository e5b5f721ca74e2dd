#pragma once
// Where the files that live beside the program are: Samples/, HAND-M.CUR, drag.ico and the optional x/o.cjs.
// That is the folder of the running program; an installed copy finds them in <prefix>/share/tessarine.

#include <QString>

namespace tessarine {

// The folder, without a trailing separator. Tests may point it elsewhere with the environment variable
// TESSARINE_DATA_DIR.
QString programFolder();

} // namespace tessarine

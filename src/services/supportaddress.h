#pragma once
// The support e-mail address that error reports and error messages ask the user to write to. It is a build
// setting (CMake cache variable TESSARINE_SUPPORT_EMAIL), so that builds for other audiences can change it.

#include <QString>

namespace tessarine {

inline QString supportAddress()
{
    return QStringLiteral(TESSARINE_SUPPORT_EMAIL);
}

} // namespace tessarine

/*
 * Builds the location and report texts and shows the report through the stored dialogs.
 */
#include "services/errortrap.h"

#include "services/supportaddress.h"

namespace tessarine {

QString ErrorTrap::location(const QString& module, const QString& procedure, const QString& projectTag)
{
    // location("Form1", "Form_Load", "P") gives "in P.Form1.Form_Load "; the trailing blank
    // separates it from "at line".
    return QStringLiteral("in ") + projectTag + QLatin1Char('.') + module + QLatin1Char('.') + procedure +
           QLatin1Char(' ');
}

QString ErrorTrap::reportText(const QString& description, const QString& location, int line)
{
    // Uses CR LF and lone CRs as breaks; QtDialogs turns both into LF.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line) +
           QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") +
           supportAddress();
}

void ErrorTrap::report(const Failure& failure, int line)
{
    m_dialogs.errorBox(reportText(failure.description(), m_location, line));
}

} // namespace tessarine

#pragma once
// The one way the engine reports that a picture could not be cut: every cutter, decoder and tile writer
// throws a CutFailure (libjpeg's fatal errors become one inside the jpeg room, where its jump points are
// set). It is a Failure, so the window reports it as any other (its number and description are the texts the
// user sees), and it says what went wrong as data, so that the command line words its own line without
// reading the description:
//   cause        the source (unreadable, damaged), its size (too big), a tile (cannot be written), or the
//   request
//                (a grid the picture cannot take, a quality out of range, nothing held)
//   cell         the tile that could not be written (from 0), -1 for any other cause
//   detail       the reason without the picture's path around it ("Premature end of JPEG file")
//   systemError  the errno of a failed file operation, 0 when there was none

#include "services/failure.h"

#include <QString>

namespace tessarine {

class CutFailure : public Failure {
public:
    enum class Cause { Source, TooBig, Tile, Request };

    CutFailure(int number, const QString& description, Cause cause, QString detail, int cell = -1,
               int systemError = 0)
        : Failure(number, description), m_cause(cause), m_detail(std::move(detail)), m_cell(cell),
          m_systemError(systemError) {}

    // Failure 5 "Cannot read the picture <path>: <detail>".
    static CutFailure unreadable(const QString& path, const QString& detail, int systemError = 0);
    // Failure 7 "Picture <path> is too big.".
    static CutFailure tooBig(const QString& path, const QString& detail = QStringLiteral("is too big."));
    // Failure 5 "Cannot save the image. GDI+ Error:<status>" for tile `cell` (see WriteStatus).
    static CutFailure tileWrite(int cell, int status, int systemError = 0);

    // The same failure, of tile `cell` (for a writer that knows its tiles by name only).
    CutFailure ofCell(int cell) const {
        return CutFailure(number(), description(), m_cause, m_detail, cell, m_systemError);
    }

    Cause cause() const noexcept { return m_cause; }
    const QString& detail() const noexcept { return m_detail; }
    int cell() const noexcept { return m_cell; }
    int systemError() const noexcept { return m_systemError; }

private:
    Cause m_cause;
    QString m_detail;
    int m_cell;
    int m_systemError;
};

} // namespace tessarine

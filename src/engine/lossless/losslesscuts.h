#pragma once
// The two ways a lossless cut writes its tiles, each all or nothing (the tiles are staged, and renamed into place
// only when every one is written). Both take the tiles' stored rectangles and names, the EXIF block the tiles
// carry, and the pulse, which beats between chunks of the source and between the calling thread's tiles. Before
// the tiles are renamed into place, `check` (may be null) is handed the staged files; what it throws fails the
// picture, and nothing of it is left.

#include "engine/lossless/storedtile.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

#include <vector>

namespace tessarine {

class CoefficientReader;
class LosslessSource;
class Pulse;
class TileBatch;
using StagedCheck = std::function<void(const TileBatch& staged)>;

// By copying the coded bits (see ScanCopier), for a source that ScanCopier::suits(), reading its scan from the file
// chunkBytes at a time: true when every tile is written and in place. False when the copier cannot copy this
// picture after all: nothing of it is left, and the caller cuts it from its coefficients, which judges the data as
// libjpeg does. A code that is in none of the picture's tables is damage for certain: that picture is refused
// (CutFailure). Throws the first write failure.
bool CutByCopyingBits(LosslessSource& source, const std::vector<StoredTile>& tiles, const QStringList& names,
                      const QByteArray& exif, Pulse& pulse, std::size_t chunkBytes, const StagedCheck& check);

// From the source's coefficients, read by `reader` (once; later cuts reuse them). Throws CutFailure.
void CutFromCoefficients(LosslessSource& source, CoefficientReader& reader, const std::vector<StoredTile>& tiles,
                         const QStringList& names, const QByteArray& exif, Pulse& pulse, const StagedCheck& check);

} // namespace tessarine

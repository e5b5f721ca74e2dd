#pragma once
// The last word on a joined picture before it gets its name: libjpeg's own decoder (its public interface,
// nothing of the join's code) reads the staged file whole, every component's samples as its inverse DCT gives
// them (no upsampling or colour conversion, a band of rows at a time, so memory grows with the width only),
// up to the end marker. A picture it refuses, or decodes with any warning, is never committed: a join whose
// tiles slipped past its own checks (a quantisation table missing, a size JPEG cannot hold) fails instead of
// being reported done.

#include <QString>

namespace tessarine {

// Decodes the staged file. Throws OutputFailure for `output` when libjpeg fails or warns.
void CheckJoinedPicture(const QString& staged, const QString& output);

} // namespace tessarine

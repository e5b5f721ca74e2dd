#pragma once
// Folders of Tessarine's own left behind by a program that ended without its clean-up (killed outright, a crash,
// a power cut): staging folders in an output folder, private folders in the temporary folder. Each live one
// carries its owner's lock (see FolderOwner); a later program removes those whose owner is gone.

#include <QByteArray>

namespace tessarine::StrandedFolders {

// How long a folder of Tessarine's name without an owner's mark counts as one just being made, in seconds.
constexpr long kGraceSeconds = 300;

// True when `name` is `prefix` followed by the six letters or digits mkdtemp puts in, and optionally by the
// suffix an early end gives a folder it is removing (ExitCleanup::kEndingSuffix).
bool isOwnName(const QByteArray& name, const QByteArray& prefix);

// Removes, with everything in them, the stranded folders directly inside `parent` (native path) whose names are
// own names of `prefix`: those of this user whose mark can be locked (their owner has ended), and those without
// a mark last changed more than kGraceSeconds ago. A folder whose owner lives is never touched, nor
// anything that is not a folder (a link of such a name stays, and no link inside is followed). Whatever cannot
// be read or removed stays, quietly.
void removeStranded(const QByteArray& parent, const QByteArray& prefix);

} // namespace tessarine::StrandedFolders

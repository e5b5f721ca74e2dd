#pragma once
// The joined picture's file while it is written: staged in a hidden folder of Tessarine's own inside the
// output's folder (see TileStaging) and renamed to its name by commit() once complete, so that a join that
// fails, or a program that is stopped, never leaves a half-written picture. Destroying an output not
// committed removes it.

#include "engine/base/cutfailure.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/tilestaging.h"

#include <QString>

#include <cstdio>
#include <functional>

namespace tessarine {

class JoinOutput {
public:
    // Makes the staged file. Throws OutputFailure.
    explicit JoinOutput(const QString& path);

    std::FILE* file() const { return m_file; }
    // Closes the file, hands its staged path to `check` (when given; it throws to refuse the file), and
    // renames it to its name. Throws OutputFailure, or what check throws (the staged file is removed then).
    void commit(const std::function<void(const QString& staged)>& check = {});

private:
    CutFailure failure(const CutFailure& cause) const;

    QString m_path;
    StagingFolders m_folders;
    TileStaging m_staging{m_folders};
    std::FILE* m_file = nullptr;
};

} // namespace tessarine

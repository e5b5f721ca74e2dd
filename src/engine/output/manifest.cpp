#include "engine/output/manifest.h"

#include "engine/output/stagingfolders.h"
#include "engine/output/tilestaging.h"
#include "services/failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tessarine {

Manifest::Manifest(QString program, QString version) : m_program(std::move(program)), m_version(std::move(version))
{
}

void Manifest::add(Picture picture)
{
    m_pictures.append(std::move(picture));
}

QByteArray Manifest::toJson() const
{
    QJsonArray pictures;
    for (const Picture& p : m_pictures) {
        QJsonArray tiles;
        for (const Tile& t : p.tiles)
            tiles.append(QJsonObject{{QStringLiteral("file"), t.file},
                                     {QStringLiteral("number"), t.number},
                                     {QStringLiteral("row"), t.row},
                                     {QStringLiteral("col"), t.col},
                                     {QStringLiteral("x"), t.rect.x()},
                                     {QStringLiteral("y"), t.rect.y()},
                                     {QStringLiteral("width"), t.rect.width()},
                                     {QStringLiteral("height"), t.rect.height()}});
        QJsonObject picture{{QStringLiteral("path"), p.path},
                            {QStringLiteral("width"), p.width},
                            {QStringLiteral("height"), p.height},
                            {QStringLiteral("rows"), p.rows},
                            {QStringLiteral("cols"), p.cols},
                            {QStringLiteral("quality"), p.quality},
                            {QStringLiteral("status"), p.ok ? QStringLiteral("ok") : QStringLiteral("failed")}};
        if (!p.ok)
            picture.insert(QStringLiteral("error"), p.error);
        picture.insert(QStringLiteral("tiles"), tiles);
        pictures.append(picture);
    }
    const QJsonObject root{{QStringLiteral("program"), m_program},
                           {QStringLiteral("version"), m_version},
                           {QStringLiteral("pictures"), pictures}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void Manifest::write(const QString& target) const
{
    const QByteArray json = toJson();
    if (target == QLatin1String("-")) {
        if (std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout) != std::size_t(json.size()) ||
            std::fflush(stdout) != 0)
            throw Failure(FailureNumber::InvalidCall, QStringLiteral("Cannot write the manifest to standard output"));
        return;
    }
    StagingFolders folders;
    TileStaging staging(folders);
    std::FILE* file = staging.open(target);
    std::fwrite(json.constData(), 1, std::size_t(json.size()), file);
    staging.commitAll();
}

} // namespace tessarine

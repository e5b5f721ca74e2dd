// The tile-grid module's grids of a shape: fixed-size and overlapping spans in every partial rule, on pixels and
// on a block grid (snapped, laid from the far end of a mirrored axis), the grids a shape does not fit, and the
// plain shape giving exactly the equal cells and block-snapped edges of before.

#include "engine/base/tilegrid.h"

#include <QtTest>

using namespace tessarine;

namespace {

using Spans = QList<Span>;

// Builds a shape fixed by tile size, with no overlap and the Keep rule unless given; rows and cols
// keep GridShape's defaults.
GridShape sized(QSize tile, QSize overlap = QSize(0, 0), PartialTiles partial = PartialTiles::Keep)
{
    GridShape shape;
    shape.tile = tile;
    shape.overlap = overlap;
    shape.partial = partial;
    return shape;
}

// Builds a shape fixed by rows x cols; tile and partial keep GridShape's defaults.
GridShape counted(int rows, int cols, QSize overlap)
{
    GridShape shape;
    shape.rows = rows;
    shape.cols = cols;
    shape.overlap = overlap;
    return shape;
}

} // namespace

// Lets GridShape be a QTest data column and be read back by QFETCH.
Q_DECLARE_METATYPE(GridShape)

class TestTileGrid : public QObject {
    Q_OBJECT

private slots:
    void spansOfAShape_data();
    void spansOfAShape();
    void plainShapeIsTheGridOfBefore();
};

// Worked case for "keep": 100 wide in 40s gives starts 0, 40, 80, and the last span is the
// 20-pixel remnant. "drop" discards that remnant, and "pad" keeps the same spans but reports
// padded. In "deep overlap" the step is tile minus overlap: 10 across and 5 down, so starts are 0,
// 10, 20 and 0, 5, 10.
void TestTileGrid::spansOfAShape_data()
{
    QTest::addColumn<GridShape>("shape");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("block");   // empty: on pixels (TileGrid::of)
    QTest::addColumn<int>("orientation");
    QTest::addColumn<Spans>("columns"); // empty: the grid does not fit
    QTest::addColumn<Spans>("bands");
    QTest::addColumn<bool>("padded");

    // A default QSize is empty, so rows using it go to TileGrid::of.
    const QSize pixels;
    QTest::newRow("keep") << sized({40, 30}) << QSize(100, 70) << pixels << 1 << Spans{{0, 40}, {40, 40}, {80, 20}}
                          << Spans{{0, 30}, {30, 30}, {60, 10}} << false;
    QTest::newRow("drop") << sized({40, 30}, {0, 0}, PartialTiles::Drop) << QSize(100, 70) << pixels << 1
                          << Spans{{0, 40}, {40, 40}} << Spans{{0, 30}, {30, 30}} << false;
    QTest::newRow("pad") << sized({40, 30}, {0, 0}, PartialTiles::Pad) << QSize(100, 70) << pixels << 1
                         << Spans{{0, 40}, {40, 40}, {80, 20}} << Spans{{0, 30}, {30, 30}, {60, 10}} << true;
    QTest::newRow("exact fit") << sized({50, 35}) << QSize(100, 70) << pixels << 1 << Spans{{0, 50}, {50, 50}}
                               << Spans{{0, 35}, {35, 35}} << false;
    // Overlap larger than the step: every row lies in several bands.
    QTest::newRow("deep overlap") << sized({40, 40}, {30, 35}) << QSize(60, 50) << pixels << 1
                                  << Spans{{0, 40}, {10, 40}, {20, 40}} << Spans{{0, 40}, {5, 40}, {10, 40}} << false;
    QTest::newRow("drop, none whole") << sized({64, 64}, {0, 0}, PartialTiles::Drop) << QSize(60, 40) << pixels << 1
                                      << Spans{} << Spans{} << false;
    QTest::newRow("too many columns") << sized({2, 2}, {1, 1}) << QSize(40000, 4) << pixels << 1 << Spans{}
                                      << Spans{} << false;
    // Each of the 3 columns is 37 wide and they step by 37 - 6 = 31; the 2 bands step by 37 - 4 =
    // 33.
    QTest::newRow("rows x cols overlap") << counted(2, 3, {6, 4}) << QSize(100, 70) << pixels << 1
                                         << Spans{{0, 37}, {31, 37}, {62, 37}} << Spans{{0, 37}, {33, 37}} << false;
    QTest::newRow("rows x cols overlap too large") << counted(1, 4, {58, 0}) << QSize(60, 40) << pixels << 1
                                                   << Spans{} << Spans{} << false;
    // On 16 x 16 blocks: 40 snaps to 48, 10 to 16.
    QTest::newRow("blocks, size") << sized({40, 40}, {10, 10}) << QSize(100, 70) << QSize(16, 16) << 1
                                  << Spans{{0, 48}, {32, 48}, {64, 36}} << Spans{{0, 48}, {32, 38}} << false;
    // Orientation 3 lays spans from the far end: the last column starts at 100 - 48 = 52, the one
    // before at 52 - 32 = 20, and the first is clipped to 0..36. Bands likewise start at 70 - 48 =
    // 22, leaving 0..38.
    QTest::newRow("blocks, size, mirrored") << sized({40, 40}, {10, 10}) << QSize(100, 70) << QSize(16, 16) << 3
                                            << Spans{{0, 36}, {20, 48}, {52, 48}} << Spans{{0, 38}, {22, 48}} << false;
    QTest::newRow("blocks, rows x cols") << counted(2, 3, {8, 8}) << QSize(100, 70) << QSize(16, 16) << 1
                                         << Spans{{0, 48}, {32, 48}, {64, 36}} << Spans{{0, 48}, {32, 38}} << false;
    QTest::newRow("blocks, overlap as large as the tile") << sized({20, 20}, {12, 12}) << QSize(100, 70)
                                                          << QSize(16, 16) << 1 << Spans{} << Spans{} << false;
}

// An empty expected column list means only that the grid is empty, so nothing else is checked for
// those rows.
void TestTileGrid::spansOfAShape()
{
    QFETCH(GridShape, shape);
    QFETCH(QSize, picture);
    QFETCH(QSize, block);
    QFETCH(int, orientation);
    QFETCH(Spans, columns);
    QFETCH(Spans, bands);
    QFETCH(bool, padded);
    const TileGrid grid = block.isEmpty() ? TileGrid::of(shape, picture)
                                          : TileGrid::onBlocks(shape, picture, block, orientation);
    if (columns.isEmpty()) {
        QVERIFY(grid.isEmpty());
        return;
    }
    QVERIFY(!grid.isEmpty());
    QCOMPARE(grid.columns(), columns);
    QCOMPARE(grid.bands(), bands);
    QCOMPARE(grid.padded(), padded);
    // A padded grid reports the full shape tile even for a clipped cell; in "pad" the last cell is
    // 20x10 but its tile is 40x30. Without padding, the tile is the cell's own size.
    QCOMPARE(grid.tileSize(grid.count() - 1), padded ? shape.tile : grid.cell(grid.count() - 1).size());
}

// Checks that with zero overlap, both TileGrid::of and TileGrid::onBlocks reproduce the grid
// helpers' results for every listed picture and rows x cols pair.
void TestTileGrid::plainShapeIsTheGridOfBefore()
{
    // Without overlap, rows x cols is exactly the equal cells and the block-snapped edges, mirrored or not.
    for (const QSize picture : {QSize(600, 400), QSize(333, 251), QSize(17, 9)})
        for (const auto& [rows, cols] : {std::pair{2, 3}, std::pair{3, 4}, std::pair{5, 1}}) {
            const GridShape shape = counted(rows, cols, QSize(0, 0));
            const TileGrid equal = TileGrid::equalCells(picture, rows, cols);
            QCOMPARE(TileGrid::of(shape, picture).cells(), equal.cells());
            for (int orientation : {1, 3}) {
                const bool mirrored = orientation == 3;
                // Columns snap to 16-pixel blocks and rows to 8, matching the QSize(16, 8) block
                // passed to onBlocks below.
                const QList<int> xs = TileGrid::blockSnappedEdges(picture.width(), cols, 16, mirrored);
                const QList<int> ys = TileGrid::blockSnappedEdges(picture.height(), rows, 8, mirrored);
                const TileGrid onBlocks = TileGrid::onBlocks(shape, picture, QSize(16, 8), orientation);
                // When the snapped edges cannot be laid on either axis, onBlocks must give an
                // empty grid instead of cells.
                if (xs.isEmpty() || ys.isEmpty()) {
                    QVERIFY(onBlocks.isEmpty());
                    continue;
                }
                QCOMPARE(onBlocks.cells(), TileGrid::fromEdges(xs, ys).cells());
            }
        }
}

// Runs the tests without a graphical session.
QTEST_GUILESS_MAIN(TestTileGrid)
#include "test_tilegrid.moc"

#pragma once
// The grid preview: a window of its own ("Preview - <file name>") that shows one picture of the job list with
// the grid the current options would cut it into (PreviewCanvas over a GridPlan) and, under it, one status line:
// picture size, cell size, number of tiles and the first and last tile names, or the tile under the pointer.
//
// There is one preview window; showing another picture replaces the one shown and keeps the window's size and
// place. The picture is decoded at a reduced size by a PreviewLoader, off the window's thread; the grid is drawn
// as soon as the picture's size is known, and the picture fills in as it is decoded. Changes of Rows, Columns,
// the method or the output place redraw the grid at once. Escape or the close button closes the window, which
// cancels the decode and lets go of the picture. Nothing here changes the list, the settings or any file.

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;

namespace tessarine {

class GridPlan;
class PreviewCanvas;
class PreviewLoader;
class SplitHost;
struct Form1Controls;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // options: the split run's view of the window, read whenever the grid is planned.
    explicit PreviewWindow(const SplitHost& options, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Redraws the grid whenever one of the controls it depends on changes: txtRows, txtCols, the method options,
    // the output place options and the output folder box.
    void followControls(const Form1Controls& ui);

    // Shows the picture at path in the window and brings the window up; the same picture again only raises it.
    void showPicture(const QString& path);
    // Plans the grid again with the options as they stand now.
    void optionsChanged();

    QString picturePath() const { return m_path; }
    // The grid shown; null before the picture's size is known or when it cannot be loaded.
    const GridPlan* plan() const { return m_plan.get(); }
    // The whole text of the status line (the label shows it shortened to its width).
    QString statusText() const { return m_status; }
    PreviewCanvas* canvas() const { return m_canvas; }
    // True while the picture is being decoded.
    bool isLoading() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void opened(int serial, int width, int height);
    void decoded(int serial, const QImage& part, const QPoint& at, const QSize& previewSize);
    void finished(int serial, const QString& error);
    void hovered(const QPoint& pixel);
    void reloadIfTooCoarse();
    void setStatus(const QString& text);
    QString summary() const;
    QSize decodeArea() const;

    const SplitHost& m_options;
    PreviewCanvas* m_canvas = nullptr;
    QLabel* m_statusLine = nullptr;
    std::unique_ptr<PreviewLoader> m_loader;
    QTimer m_reloadTimer;

    QString m_path;
    int m_serial = 0;
    int m_width = 0;
    int m_height = 0;
    QString m_error;
    QImage m_image;          // what the canvas shows
    QImage m_incoming;       // a finer decode of the same picture, shown once complete
    bool m_refining = false; // the load in progress replaces a complete image of the same picture
    std::unique_ptr<GridPlan> m_plan;
    QString m_status;
    QPoint m_hovered{-1, -1};
    bool m_placed = false; // shown once: the window keeps its place from then on
};

} // namespace tessarine

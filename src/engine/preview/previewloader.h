#pragma once
// Loads pictures for the grid preview on a thread of its own, so that the window never waits for a decode. One
// load at a time: a new load cancels the one in progress, whose results then never arrive. Results come as
// signals on the loader's own thread (queued from the worker), each with the serial number that load() gave.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tessarine {

class PreviewDecoder;

class PreviewLoader : public QObject {
    Q_OBJECT
public:
    explicit PreviewLoader(QObject* parent = nullptr);
    // Cancels the load in progress and waits for the worker to end.
    ~PreviewLoader() override;
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    // Starts loading the picture at path for a view of `area` pixels and returns the load's serial number. The
    // load in progress, if any, is cancelled first.
    int load(const QString& path, const QSize& area);
    // Cancels the load in progress; nothing more of it arrives.
    void cancel();
    // True from load() until finished() of that load has been delivered (or it was cancelled).
    bool isLoading() const { return m_loading; }

signals:
    // The picture is held: its displayed size and EXIF orientation. The grid can be drawn from here on.
    void opened(int serial, int width, int height, int orientation);
    // A part of the preview has been decoded: part goes at `at` in a preview of previewSize pixels.
    void decoded(int serial, const QImage& part, const QPoint& at, const QSize& previewSize);
    // The load has ended: error is "" when the whole preview has arrived, otherwise why it could not be made
    // ("Picture <path> is too big.", or the reason alone, as "Premature end of JPEG file"). A cancelled load
    // never ends with it.
    void finished(int serial, const QString& error);

private:
    struct Request {
        int serial = 0;
        QString path;
        QSize area;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    void run();
    void work(const Request& request);
    // Announces the opened picture and hands its preview on in parts; false when the load was cancelled.
    bool decodeInParts(PreviewDecoder& decoder, const Request& request);
    // Runs f on the loader's thread, unless the load has been replaced or cancelled by then.
    template <class F> void deliver(int serial, F f);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<Request> m_pending;
    std::shared_ptr<std::atomic<bool>> m_currentCancel;
    bool m_stopping = false;
    int m_serial = 0;          // the latest load; used on the loader's thread only
    bool m_loading = false;    // likewise
    std::thread m_thread;
};

} // namespace tessarine

/*
 * Runs preview decodes on one worker thread and reports them on the object's thread through queued
 * signals. load() replaces any pending request and raises the cancel flag of the running one;
 * run() takes the newest pending request, publishes its flag under the mutex and decodes it
 * unlocked. Every result carries its request's serial and is dropped on arrival unless that serial
 * is still the latest, so a later load() or cancel() silences all that came before. The destructor
 * cancels, wakes and joins the thread.
 */
#include "engine/preview/previewloader.h"

#include "engine/base/cutfailure.h"
#include "engine/preview/previewdecoder.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QRect>

namespace tessarine {

namespace {

// At most about eight parts a second, whatever the picture's size.
constexpr qint64 kPartIntervalMs = 120; // decoded rows are handed on at most this often while a load runs

// The words finished() carries for a failure: the whole sentence of a picture too big, the reason of any other.
QString reasonOf(const CutFailure& failure)
{
    // A picture too big carries its whole sentence; any other failure only its reason.
    return failure.cause() == CutFailure::Cause::TooBig ? failure.description() : failure.detail();
}

} // namespace

PreviewLoader::PreviewLoader(QObject* parent) : QObject(parent), m_thread([this] { run(); }) {}

PreviewLoader::~PreviewLoader()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so the wait in run() cannot miss it; raising the flag keeps join()
        // from waiting out a whole decode.
        m_stopping = true;
        m_pending.reset();
        if (m_currentCancel)
            m_currentCancel->store(true);
    }
    m_wake.notify_all();
    m_thread.join();
}

int PreviewLoader::load(const QString& path, const QSize& area)
{
    auto request = std::make_unique<Request>();
    // The new serial at once makes every queued delivery of earlier loads stale.
    request->serial = ++m_serial;
    request->path = path;
    request->area = area;
    request->cancel = std::make_shared<std::atomic<bool>>(false);
    m_loading = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The running decode stops at its next look at the flag rather than finishing.
        if (m_currentCancel)
            m_currentCancel->store(true);
        m_pending = std::move(request);
    }
    m_wake.notify_all();
    return m_serial;
}

void PreviewLoader::cancel()
{
    // A serial with no request behind it makes every delivery already queued stale.
    ++m_serial;
    m_loading = false;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.reset();
    if (m_currentCancel)
        m_currentCancel->store(true);
}

void PreviewLoader::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The predicate covers spurious wakeups; stopping wins over a pending request.
        m_wake.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        // Copied, so load() may replace m_pending while this request is worked on; the copy keeps
        // the shared cancel flag alive.
        const Request request = *m_pending;
        m_pending.reset();
        m_currentCancel = request.cancel;
        lock.unlock();
        work(request);
        lock.lock();
        // Cleared under the lock, so a later load() or cancel() does not raise a finished
        // request's flag.
        m_currentCancel.reset();
    }
}

template <class F> void PreviewLoader::deliver(int serial, F f)
{
    QMetaObject::invokeMethod(
        this,
        [this, serial, f] {
            // Compared when the queued call runs on the object's thread, not when it was posted.
            if (serial == m_serial)
                f();
        },
        Qt::QueuedConnection);
}

void PreviewLoader::work(const Request& request)
{
    const int serial = request.serial;
    const auto finish = [this, serial](const QString& error) {
        deliver(serial, [this, serial, error] {
            m_loading = false;
            emit finished(serial, error);
        });
    };
    try {
        PreviewDecoder decoder(request.cancel.get());
        decoder.open(request.path);
        // False means cancelled: no finished() is sent for it.
        if (decodeInParts(decoder, request))
            finish(QString());
    } catch (const CutFailure& failure) {
        finish(reasonOf(failure));
    }
}

bool PreviewLoader::decodeInParts(PreviewDecoder& decoder, const Request& request)
{
    const int serial = request.serial;
    const int width = decoder.width();
    const int height = decoder.height();
    const int orientation = decoder.orientation();
    // Posted before any part, so the receiver learns the size and orientation first.
    deliver(serial, [this, serial, width, height, orientation] { emit opened(serial, width, height, orientation); });

    // Rows are handed on in parts, so a large picture fills in while it is decoded.
    QRect waiting;
    const auto handOn = [&] {
        // Only the changed rectangle is copied; the preview's full size goes with it to place the
        // part.
        const QImage part = decoder.image().copy(waiting);
        const QPoint at = waiting.topLeft();
        const QSize size = decoder.image().size();
        deliver(serial, [this, serial, part, at, size] { emit decoded(serial, part, at, size); });
        waiting = QRect();
    };
    QElapsedTimer sinceLastPart;
    sinceLastPart.start();
    const bool complete = decoder.decode(request.area, [&](const QRect& changed) {
        waiting |= changed;
        if (sinceLastPart.elapsed() >= kPartIntervalMs) {
            handOn();
            sinceLastPart.restart();
        }
    });
    if (!complete)
        return false; // cancelled: nothing more of this load arrives
    // The rows left since the last part are handed on before finished() is queued.
    if (!waiting.isEmpty())
        handOn();
    return true;
}

} // namespace tessarine

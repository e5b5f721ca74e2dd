#pragma once
// Decodes one picture for the grid preview, at about the size it is shown, as it is displayed (EXIF orientation
// applied). The picture is first held the way the split run's loader holds it (LoadPictureInto), so a picture
// the run would refuse is refused here too, and the displayed size and orientation are the run's.
//
// A JPEG is decoded by libjpeg at a reduced scale (its DCT scaling to 1/2, 1/4 or 1/8: the largest reduction
// that still gives at least the shown size), and the rows are then averaged down in whole steps to at most
// twice the shown size, so the preview holds about the pixels it shows whatever the picture's size. Other
// formats are read whole by Qt, as the loader does, and scaled down.
//
// Failures are thrown as CutFailure for the picture's path: too big (its description is the sentence
// "Picture <path> is too big."), or unreadable with the reason as its detail. Decoding can be cancelled from
// another thread through the flag given to the constructor: the decoder looks at it before every read from the
// file and between rows, and then stops with cancelled() true, which is no failure.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>

namespace tessarine {

class PreviewJpeg;
class RowReducer;

class PreviewDecoder {
public:
    using RowsCallback = std::function<void(const QRect& changed)>;

    // cancel: set to true from any thread to stop the decode; null when it cannot be cancelled.
    explicit PreviewDecoder(const std::atomic<bool>* cancel = nullptr);
    ~PreviewDecoder();
    PreviewDecoder(const PreviewDecoder&) = delete;
    PreviewDecoder& operator=(const PreviewDecoder&) = delete;

    // Holds the picture as the split run's loader does. Throws CutFailure, saying why, when the run could not
    // load it.
    void open(const QString& path);
    // The displayed size of the whole picture and its EXIF orientation (1..8; 1 for formats without one).
    int width() const { return m_width; }
    int height() const { return m_height; }
    int orientation() const { return m_orientation; }

    // Decodes the opened picture for a view of `area` pixels into image(). onRows(changed) is called after
    // every group of rows that has landed in image(), with the part of it that changed. True when the whole
    // preview is there; false when the decode was cancelled (cancelled() is then true). Throws CutFailure when
    // the picture cannot be decoded. image() is incomplete unless true came back.
    bool decode(const QSize& area, const RowsCallback& onRows);
    // The preview: the picture as displayed, reduced; RGB32.
    const QImage& image() const { return m_image; }
    // The DCT scale denominator the JPEG was decoded at (1, 2, 4 or 8; 1 for other formats).
    int scaleDenominator() const { return m_denominator; }

    bool cancelled() const { return m_cancelled; }

    // The largest of 1, 2, 4 and 8 by which a picture of this size can be divided and still cover the size it
    // is shown at when fitted into area.
    static int chooseScaleDenominator(const QSize& picture, const QSize& area);

private:
    bool decodeJpeg(const QSize& area, const RowsCallback& onRows);
    bool decodeImage(const QSize& area, const RowsCallback& onRows);
    int averagingFactor(const PreviewJpeg& jpeg, const QSize& area) const;
    bool reduceRows(PreviewJpeg& jpeg, RowReducer& reducer, const RowsCallback& onRows);
    bool isCancelled() const;
    bool stopCancelled();

    const std::atomic<bool>* m_cancel;
    QString m_path;
    bool m_jpeg = false;
    QImage m_whole; // a picture of another format, as the loader holds it
    int m_width = 0;
    int m_height = 0;
    int m_orientation = 1;
    QImage m_image;
    int m_denominator = 1;
    bool m_cancelled = false;
};

} // namespace tessarine

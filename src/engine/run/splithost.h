#pragma once
// What the split run needs of the window: the job list, the option controls, the progress bar, the pointer and
// the event pump. The engine holds no widgets; the window gives it this view of Form1 (app/windowsplithost.h),
// and every option is read through it at the moment the run uses it, so changes made during a run count for the
// jobs that follow.

#include "services/progresssink.h"
#include "services/windowpointer.h"

#include <QString>

namespace tessarine {

class SplitHost {
public:
    virtual ~SplitHost() = default;

    // The current number of entries in ListView1.
    virtual int jobCount() const = 0;
    // The text (full path) of entry i, counted from 1. Throws Failure when there is no such entry any more.
    virtual QString jobText(int i) const = 0;

    // The texts of txtRows and txtCols, as typed.
    virtual QString rowsText() const = 0;
    virtual QString colsText() const = 0;

    // Option2 "Fast Method" / Option1 "Slow Method" checked.
    virtual bool fastMethod() const = 0;
    virtual bool slowMethod() const = 0;
    // The current caption of Option2 (named by the "could be too big" message).
    virtual QString fastMethodCaption() const = 0;

    // Option21 "Smart-Detect" / Option22 "Fixed Quality:" checked, and the value of Slider1.
    virtual bool smartDetect() const = 0;
    virtual bool fixedQuality() const = 0;
    virtual int sliderValue() const = 0;

    // Option3 "Save results to this folder:" / Option4 "Save results in folder of original file" checked, and
    // the text of Text3 as typed.
    virtual bool saveToFolder() const = 0;
    virtual bool saveBesideOriginal() const = 0;
    virtual QString folderText() const = 0;

    // ProgressBar1 and the window's pointer.
    virtual ProgressSink& progress() = 0;
    virtual WindowPointer& pointer() = 0;

    // Lets pending window events run once (clicks, repaints, option changes).
    virtual void pumpEvents() = 0;
};

} // namespace tessarine

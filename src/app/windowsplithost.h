#pragma once
// The split run's view of Form1: the job list, the option controls as they stand at the moment they are read,
// ProgressBar1 (through a ProgressSink), the window's pointer and Qt's event processing.

#include "engine/run/splithost.h"

namespace tessarine {

class MainWindow;

class WindowSplitHost : public SplitHost {
public:
    WindowSplitHost(MainWindow& window, ProgressSink& progress);

    int jobCount() const override;
    // Throws Failure 35600 ("Index out of bounds") when entry i is gone.
    QString jobText(int i) const override;
    QString rowsText() const override;
    QString colsText() const override;
    bool fastMethod() const override;
    bool slowMethod() const override;
    QString fastMethodCaption() const override;
    bool smartDetect() const override;
    bool fixedQuality() const override;
    int sliderValue() const override;
    bool saveToFolder() const override;
    bool saveBesideOriginal() const override;
    QString folderText() const override;
    ProgressSink& progress() override { return m_progress; }
    WindowPointer& pointer() override;
    void pumpEvents() override;

private:
    MainWindow& m_window;
    ProgressSink& m_progress;
};

} // namespace tessarine

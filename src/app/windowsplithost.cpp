/*
 * Answers the split run's questions about the window by reading Form1's controls afresh on each
 * call, so a run sees whatever the controls hold at that moment, including changes made while it
 * pumps events. Job indices run from 1 to the list's entry count, and the progress sink is the one
 * handed in at construction.
 */
#include "app/windowsplithost.h"

#include "app/mainwindow.h"
#include "joblist/joblistview.h"
#include "services/failure.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

namespace tessarine {

namespace {
constexpr int kIndexOutOfBounds = 35600;
}

WindowSplitHost::WindowSplitHost(MainWindow& window, ProgressSink& progress)
    : m_window(window), m_progress(progress)
{
}

int WindowSplitHost::jobCount() const
{
    return m_window.ui().ListView1->entryCount();
}

QString WindowSplitHost::jobText(int i) const
{
    // The count is read again here, so an entry removed while events were pumped fails with 35600
    // before entryText is asked for it.
    if (i < 1 || i > jobCount())
        throw Failure(kIndexOutOfBounds, QStringLiteral("Index out of bounds"));
    return m_window.ui().ListView1->entryText(i);
}

QString WindowSplitHost::rowsText() const
{
    return m_window.ui().txtRows->text();
}

QString WindowSplitHost::colsText() const
{
    return m_window.ui().txtCols->text();
}

bool WindowSplitHost::fastMethod() const
{
    return m_window.ui().Option2->isChecked();
}

bool WindowSplitHost::slowMethod() const
{
    return m_window.ui().Option1->isChecked();
}

QString WindowSplitHost::fastMethodCaption() const
{
    return m_window.ui().Option2->text();
}

bool WindowSplitHost::smartDetect() const
{
    return m_window.ui().Option21->isChecked();
}

bool WindowSplitHost::fixedQuality() const
{
    return m_window.ui().Option22->isChecked();
}

int WindowSplitHost::sliderValue() const
{
    return m_window.ui().Slider1->value();
}

bool WindowSplitHost::saveToFolder() const
{
    return m_window.ui().Option3->isChecked();
}

bool WindowSplitHost::saveBesideOriginal() const
{
    return m_window.ui().Option4->isChecked();
}

QString WindowSplitHost::folderText() const
{
    return m_window.ui().Text3->text();
}

WindowPointer& WindowSplitHost::pointer()
{
    // The window itself serves as the pointer the run sets and restores.
    return m_window;
}

void WindowSplitHost::pumpEvents()
{
    // Lets the window repaint and take input during a long run, which is why the list and option
    // readers above must expect changed controls.
    QCoreApplication::processEvents();
}

} // namespace tessarine

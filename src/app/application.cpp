#include "app/application.h"

#include "app/mainwindow.h"
#include "app/optionspanel.h"
#include "app/previewwindow.h"
#include "app/progressbarsink.h"
#include "services/settingsstore.h"
#include "app/startup.h"
#include "app/windowsplithost.h"
#include "engine/converter/converter.h"
#include "engine/run/splitrun.h"
#include "joblist/dropadder.h"
#include "joblist/fileadder.h"
#include "joblist/folderscanner.h"
#include "joblist/joblistview.h"
#include "joblist/listclearer.h"
#include "joblist/sampleloader.h"
#include "platform/qtdialogs.h"
#include "services/exitcleanup.h"
#include "services/stopsignals.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <cstdlib>
#include <memory>

namespace tessarine {

Application::Application()
    : m_ownedSettings(std::make_unique<SettingsStore>()), m_ownedDialogs(std::make_unique<QtDialogs>()),
      m_settings(*m_ownedSettings), m_dialogs(*m_ownedDialogs)
{
    m_window = std::make_unique<MainWindow>();
    m_ownedDialogs->setOwner(m_window.get());
    connectComponents();
    endOnStopSignals();
    // The program never ends through exit(): closing the window and the stop signals end it through the exit
    // clean-up. Only Qt calls exit(), when the connection to the display is lost (the display server ended, the
    // window's client killed); the clean-up then runs as well, and ends the program with status 1.
    std::atexit(+[] { ExitCleanup::exitNow(EXIT_FAILURE); });
}

Application::Application(SettingsStore& settings, Dialogs& dialogs) : m_settings(settings), m_dialogs(dialogs)
{
    m_window = std::make_unique<MainWindow>();
    connectComponents();
}

// Controllers go first (reverse order of the members), then the window, then the store and the dialogs.
Application::~Application() = default;

void Application::load()
{
    m_startUp->Form_Load();
}

void Application::endOnStopSignals()
{
    StopSignals::endFromEventLoop(m_window.get());
}

void Application::openPaths(const QStringList& paths)
{
    QStringList absolute;
    for (const QString& path : paths)
        absolute << QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (!absolute.isEmpty())
        m_dropAdder->ListView1_OLEDragDrop(absolute);
}

void Application::start()
{
    // Private folders left in the temporary folder by a program killed outright go at the next start.
    Converter::removeStrandedFolders();
    load();
    m_window->showCentred();
}

void Application::connectComponents()
{
    const Form1Controls& ui = m_window->ui();
    m_progress = std::make_unique<ProgressBarSink>(ui.ProgressBar1);
    m_startUp = std::make_unique<StartUp>(*m_window, m_settings, m_dialogs);

    // Options panel. Option buttons act once per click, also on the button that is already selected, and when
    // a program selects them; the text boxes on every change of their text, typed or set.
    m_optionsPanel = std::make_unique<OptionsPanel>(ui, m_settings, m_dialogs);
    OptionsPanel* panel = m_optionsPanel.get();
    const auto whenSelected = [panel](QRadioButton* button, void (OptionsPanel::*handler)()) {
        QObject::connect(button, &QAbstractButton::toggled, panel, [panel, handler](bool selected) {
            if (selected)
                (panel->*handler)();
        });
        // A click on the selected button changes nothing and so toggles nothing: it is told by the button's
        // state when it was pressed.
        const auto selectedWhenPressed = std::make_shared<bool>(false);
        QObject::connect(button, &QAbstractButton::pressed, panel,
                         [button, selectedWhenPressed] { *selectedWhenPressed = button->isChecked(); });
        QObject::connect(button, &QAbstractButton::clicked, panel, [panel, handler, selectedWhenPressed] {
            if (*selectedWhenPressed)
                (panel->*handler)();
        });
    };
    whenSelected(ui.Option1, &OptionsPanel::Option1_Click);
    whenSelected(ui.Option2, &OptionsPanel::Option2_Click);
    whenSelected(ui.Option21, &OptionsPanel::Option21_Click);
    whenSelected(ui.Option22, &OptionsPanel::Option22_Click);
    whenSelected(ui.Option3, &OptionsPanel::Option3_Click);
    whenSelected(ui.Option4, &OptionsPanel::Option4_Click);
    QObject::connect(ui.txtRows, &QLineEdit::textChanged, panel, &OptionsPanel::txtRows_Change);
    QObject::connect(ui.txtCols, &QLineEdit::textChanged, panel, &OptionsPanel::txtCols_Change);
    QObject::connect(ui.Text3, &QLineEdit::textChanged, panel, &OptionsPanel::Text3_Change);
    QObject::connect(ui.Slider1, &QSlider::valueChanged, panel, &OptionsPanel::Slider1_Change);
    QObject::connect(ui.PushButton3, &QPushButton::clicked, panel, &OptionsPanel::PushButton3_Click);
    QObject::connect(ui.PushButton7, &QPushButton::clicked, panel, &OptionsPanel::PushButton7_Click);
    QObject::connect(ui.PushButton8, &QPushButton::clicked, panel, &OptionsPanel::PushButton8_Click);

    // The job list and its buttons: ListView1, PushButton1, PushButton4, PushButton5, PushButton6.
    JobListView& list = *ui.ListView1;
    list.setWindowPointer(m_window.get());
    m_fileAdder = std::make_unique<FileAdder>(list, m_dialogs);
    m_folderScanner = std::make_unique<FolderScanner>(list, m_dialogs, m_settings, *m_window);
    m_listClearer = std::make_unique<ListClearer>(list, m_dialogs);
    m_sampleLoader = std::make_unique<SampleLoader>(list, m_dialogs, m_settings);
    m_dropAdder = std::make_unique<DropAdder>(list, m_dialogs);
    QObject::connect(ui.PushButton1, &QPushButton::clicked, m_fileAdder.get(), &FileAdder::PushButton1_Click);
    QObject::connect(ui.PushButton4, &QPushButton::clicked, m_folderScanner.get(), &FolderScanner::PushButton4_Click);
    QObject::connect(ui.PushButton5, &QPushButton::clicked, m_listClearer.get(), &ListClearer::PushButton5_Click);
    QObject::connect(ui.PushButton6, &QPushButton::clicked, m_sampleLoader.get(), &SampleLoader::PushButton6_Click);
    QObject::connect(&list, &JobListView::pathsDropped, m_dropAdder.get(), &DropAdder::ListView1_OLEDragDrop);

    // The split run: PushButton2 "Start Splitting", reporting its progress on ProgressBar1.
    m_splitHost = std::make_unique<WindowSplitHost>(*m_window, *m_progress);
    m_splitRun = std::make_unique<SplitRun>(*m_splitHost, m_dialogs);
    QObject::connect(ui.PushButton2, &QPushButton::clicked, m_window.get(),
                     [run = m_splitRun.get()] { run->PushButton2_Click(); });

    // The grid preview: a window of its own, redrawn when the options it shows change.
    m_preview = std::make_unique<PreviewWindow>(*m_splitHost, m_window.get());
    m_preview->followControls(ui);
    QObject::connect(&list, &JobListView::previewRequested, m_preview.get(), &PreviewWindow::showPicture);
}

} // namespace tessarine

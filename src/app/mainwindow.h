#pragma once
// Form1, Tessarine's only window: it builds the controls at their places and keeps the window's pointer
// value. What the controls do lives in the controllers that Application connects (start-up, options panel,
// job list, split run); this class holds no behaviour beyond the pointer rule and the end of the program.

#include "services/windowpointer.h"

#include <QColor>
#include <QCursor>
#include <QHash>
#include <QWidget>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QStyle;

namespace tessarine {

class BusyCursor;
class JobListView;

// The window's controls under the names Tessarine's code and tests use (each is also the objectName).
struct Form1Controls {
    JobListView* ListView1 = nullptr;
    QPushButton* PushButton1 = nullptr; // "Add JPG File(s)"
    QPushButton* PushButton2 = nullptr; // "Start Splitting"
    QPushButton* PushButton3 = nullptr; // "..."
    QPushButton* PushButton4 = nullptr; // "Add All JPG File(s) In Folder"
    QPushButton* PushButton5 = nullptr; // "Clear List"
    QPushButton* PushButton6 = nullptr; // "Load Sample/Example Files"
    QPushButton* PushButton7 = nullptr; // "?" of the method frame
    QPushButton* PushButton8 = nullptr; // "?" of the quality frame
    QGroupBox* Frame1 = nullptr;        // "Row and Column Option"
    QGroupBox* Frame2 = nullptr;        // folder box and "..."
    QGroupBox* Frame3 = nullptr;        // "Output JPG Quality Option"
    QGroupBox* Frame4 = nullptr;        // slider, caption "85%"
    QGroupBox* Frame5 = nullptr;        // "Split Method Option"
    QGroupBox* Frame6 = nullptr;        // "Save Option"
    QLabel* Label1_0 = nullptr;         // "Rows:"
    QLabel* Label1_1 = nullptr;         // "Columns:"
    QLineEdit* txtRows = nullptr;
    QLineEdit* txtCols = nullptr;
    QLineEdit* Text3 = nullptr;
    QRadioButton* Option1 = nullptr;  // "Slow Method"
    QRadioButton* Option2 = nullptr;  // "Fast Method"
    QRadioButton* Option21 = nullptr; // "Smart-Detect"
    QRadioButton* Option22 = nullptr; // "Fixed Quality:"
    QRadioButton* Option3 = nullptr;  // "Save results to this folder:"
    QRadioButton* Option4 = nullptr;  // "Save results in folder of original file"
    QSlider* Slider1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
};

class MainWindow : public QWidget, public WindowPointer {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const Form1Controls& ui() const { return m_ui; }

    // Pointer value 0 (arrow), 11 (hourglass) or 99 (the custom image, or the arrow when there is none). The
    // hourglass shows over every control, the text boxes included; the other values over the window and the
    // controls without a pointer of their own (the text boxes keep their I-beam).
    int mousePointer() const override { return m_pointer; }
    void setMousePointer(int value) override;
    void setCustomPointerImage(const std::optional<QCursor>& cursor);
    const std::optional<QCursor>& customPointerImage() const { return m_customPointer; }

    // The background of the window and of its frames, labels and option buttons (white by design; the skin
    // gives them the button-face colour). Text boxes keep the system's window colour.
    void setControlBackgrounds(const QColor& colour);

    // Shows the window centred on its screen.
    void showCentred();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the mouse-over rule does for a control under the mouse.
    enum class PointerRule { Hand, Default, Unchanged };

    void buildControls();
    void setTabOrderOfControls();
    void setPointerRules();
    QList<QWidget*> framesAndLabels() const;
    void watchPointer(QWidget* control, PointerRule rule);
    // The control whose rule applies at a point of a watched widget: the innermost watched control there.
    QWidget* ruleOwnerAt(QWidget* watched, const QPoint& localPos) const;
    QWidget* ruleOwnerOf(QWidget* widget) const;
    void applyMouseOverRule(QWidget* control);
    // Form_Unload: ends the program at once.
    [[noreturn]] static void Form_Unload();

    Form1Controls m_ui;
    QHash<const QWidget*, PointerRule> m_pointerRules;
    QStyle* m_frameStyle = nullptr; // owned by the window
    int m_pointer = DefaultPointer;
    std::optional<QCursor> m_customPointer;
    // The hourglass over the controls with pointers of their own (text boxes, the list) while busy.
    BusyCursor* m_busyCursor = nullptr; // owned by the window
};

} // namespace tessarine

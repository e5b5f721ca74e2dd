#pragma once
// ListView1: the job list's view, one column "JPG Files", one full path per entry.

#include <QTreeWidget>

namespace tessarine {

class JobListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit JobListView(QWidget* parent = nullptr);

    // Appends one entry at the end of the list.
    void appendEntry(const QString& text);
    int entryCount() const;
    // The text of entry i, counted from 1.
    QString entryText(int i) const;
};

} // namespace tessarine

#include "joblist/joblistview.h"

namespace tessarine {

JobListView::JobListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
}

void JobListView::appendEntry(const QString& text)
{
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, text);
}

int JobListView::entryCount() const
{
    return topLevelItemCount();
}

QString JobListView::entryText(int i) const
{
    QTreeWidgetItem* item = topLevelItem(i - 1);
    return item ? item->text(0) : QString();
}

} // namespace tessarine

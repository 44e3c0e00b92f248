#pragma once
// The user guide: HTML pages with pictures of the dialogs, installed in
// /usr/share/doc/vkm/guide/ (beside the program: ../share/doc/vkm/guide/)
// and kept in the source tree's doc/guide/, which a build from the source
// tree shows.

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace vkm {

// The guide's first page; empty when neither place has it.
QString guideIndexPath();

// Opens the guide in the user's browser; when no browser takes it, in a
// help window of the application (`parent` owns it). Throws FileError when
// the guide is not installed.
void openGuide(QWidget* parent);

// The small help window: the guide's pages with their links and pictures.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& indexPath, QWidget* parent = nullptr);
    QTextBrowser* Browser;
};

} // namespace vkm

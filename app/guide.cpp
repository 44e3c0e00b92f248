/*
 * Finds the user guide's first page and shows it. guideIndexPath checks the copy installed beside
 * the program, then the source tree's copy. openGuide hands the page to the desktop's browser and
 * falls back to a HelpWindow owned by the caller's widget. HelpWindow is a non-modal dialog around
 * a QTextBrowser with back, contents and close buttons.
 */
#include "app/guide.h"

#include "core/files.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vkm {

QString guideIndexPath()
{
    // Order matters: when both places hold the page, the installed copy beside the executable wins
    // over the source tree's.
    const QStringList places = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/vkm/guide/index.html"),
        QStringLiteral(VKM_SOURCE_DIR "/doc/guide/index.html"),
    };
    for (const QString& p : places)
        if (QFileInfo(p).isFile())
            return QFileInfo(p).canonicalFilePath();
    return {};
}

void openGuide(QWidget* parent)
{
    const QString index = guideIndexPath();
    if (index.isEmpty())
        throw FileError(QStringLiteral("Руководство не найдено: пакет установлен не полностью (нет /usr/share/doc/vkm/guide/index.html)"));
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(index)))
        return;
    // A fallback window the parent already has is reused, so repeated requests raise one window
    // instead of stacking new ones.
    auto* help = parent->findChild<HelpWindow*>();
    if (!help)
        help = new HelpWindow(index, parent);
    help->show();
    help->raise();
    help->activateWindow();
}

HelpWindow::HelpWindow(const QString& indexPath, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Руководство пользователя"));
    setModal(false);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenExternalLinks(true);
    Browser->setSource(QUrl::fromLocalFile(indexPath));
    // The title follows each page shown; for the first page, the line below sets its title, or
    // keeps the fixed title when the page has none.
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] { setWindowTitle(Browser->documentTitle()); });
    setWindowTitle(Browser->documentTitle().isEmpty() ? windowTitle() : Browser->documentTitle());

    auto* buttons = new QDialogButtonBox(this);
    auto* back = buttons->addButton(QStringLiteral("Назад"), QDialogButtonBox::ActionRole);
    auto* home = buttons->addButton(QStringLiteral("Содержание"), QDialogButtonBox::ActionRole);
    auto* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(back, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(home, &QPushButton::clicked, Browser, &QTextBrowser::home);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Back is enabled only while the browser has a page to go back to; it starts disabled because
    // the first page has none.
    connect(Browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    back->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Browser);
    layout->addWidget(buttons);
    resize(820, 640);
}

} // namespace vkm

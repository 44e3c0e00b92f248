/*
 * Sets up the application object: it loads Qt's translation catalogues for the system locale,
 * names the application and its desktop entry, and installs a multi-size icon. notify wraps every
 * event delivery. When a handler throws, the error is printed to stderr, shown through the
 * prompter if one is set, and reported as an unhandled event instead of ending the program.
 */
#include "app/application.h"

#include "core/version.h"
#include "ui/prompter.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <exception>

namespace vkm {

QIcon applicationIcon()
{
    QIcon icon;
    // Each size is its own resource file, vkm-16.png through vkm-256.png, registered at that size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/vkm/icons/vkm-%1.png").arg(size), QSize(size, size));
    return icon;
}

int installQtTranslations(const QLocale& locale)
{
    int loaded = 0;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qtserialport"}) {
        // Parented to the application, so a translator that loads lives until exit; one that fails
        // to load is deleted at once.
        auto* t = new QTranslator(QCoreApplication::instance());
        if (t->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(t);
            ++loaded;
        } else {
            delete t;
        }
    }
    return loaded;
}

VkmApplication::VkmApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installQtTranslations(QLocale::system());
    setApplicationName(QString::fromUtf16(kApplicationTitle));
    setDesktopFileName(QStringLiteral("vkm"));
    setWindowIcon(applicationIcon());
}

bool VkmApplication::notify(QObject* receiver, QEvent* event)
{
    QString what;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = QStringLiteral("Unknown error");
    }
    std::fprintf(stderr, "vkm: %s\n", what.toLocal8Bit().constData());
    // Until setPrompter is called, the error goes only to stderr.
    if (prompts_)
        prompts_->error(what);
    // False tells Qt the event was not handled.
    return false;
}

} // namespace vkm

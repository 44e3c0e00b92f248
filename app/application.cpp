#include "app/application.h"

#include "core/version.h"
#include "ui/prompter.h"

#include <cstdio>
#include <exception>

namespace vkm {

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/vkm/icons/vkm-%1.png").arg(size), QSize(size, size));
    return icon;
}

VkmApplication::VkmApplication(int& argc, char** argv) : QApplication(argc, argv)
{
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
    if (prompts_)
        prompts_->error(what);
    return false;
}

} // namespace vkm

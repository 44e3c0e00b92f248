#pragma once
// The application object with the general error box: an exception that
// escapes an event handler is shown with its description and the event loop
// goes on.

#include <QApplication>
#include <QIcon>
#include <QLocale>

namespace vkm {

class Prompter;

// The application's icon in every size it is drawn at, from the resources:
// the window shows it whether the program runs installed or from the build
// folder.
QIcon applicationIcon();

// Loads Qt's own translations (standard buttons, file dialogs, the context
// menus of text fields) for `locale` from Qt's translations folder and
// installs them in the application; the number of catalogues loaded.
int installQtTranslations(const QLocale& locale);

class VkmApplication : public QApplication {
public:
    VkmApplication(int& argc, char** argv);
    void setPrompter(Prompter* p) { prompts_ = p; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Prompter* prompts_ = nullptr;
};

} // namespace vkm

#pragma once
// What every widget suite uses: a dialog's child by object name, a picture
// of a dialog on request, the check for boxes nobody expected, and a main()
// that runs a suite under a point locale and a comma locale.

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWidget>

namespace vkm {

template <class T> T* child(QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    if (!c)
        qFatal("no child %s", qPrintable(name));
    return c;
}
template <class T> T* child(QWidget* w, const QString& name) { return child<T>(*w, name); }

// A grab of the dialog for a look, when VKM_GRAB_DIR names a folder.
inline void grab(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("VKM_GRAB_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// In cleanup(): every box shown was one the test expected.
#define VKM_VERIFY_NO_UNEXPECTED_BOX(prompts) \
    QVERIFY2((prompts).unexpected.isEmpty(), qPrintable((prompts).unexpected.join(QLatin1Char('|'))))

// main() of a suite: every test runs under `pointLocale` and again under "ru_RU".
template <class Suite> int runInTwoLocales(int argc, char** argv, const char* pointLocale = "en_US")
{
    QApplication app(argc, argv);
    int rc = 0;
    for (const char* name : {pointLocale, "ru_RU"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        qInfo("locale %s", name);
        Suite suite;
        rc |= QTest::qExec(&suite, argc, argv);
    }
    return rc;
}

} // namespace vkm

/*
 * Builds the site options group of three spin boxes and keeps them in step with section Site of
 * the ini: load fills them from SiteOptions::load at each program showing, and any value change
 * writes all three back through SiteOptions::save. The loading_ flag keeps load's own setValue
 * calls from writing back.
 */
#include "app/siteoptionsbox.h"

#include "link/inifile.h"
#include "ui/fields.h"
#include "ui/guard.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSpinBox>

namespace vkm {

SiteOptionsBox::SiteOptionsBox(IniFile& ini, Prompter& prompts, QWidget* parent)
    : QGroupBox(QStringLiteral("Калибровка и тест каналов"), parent), ini_(ini), prompts_(prompts)
{
    setObjectName(QStringLiteral("SiteOptions"));
    CaptureCount = numberBox("CaptureCount", 2, 1000);
    StableSigma = named(new QDoubleSpinBox, "StableSigma");
    StableSigma->setRange(0.01, 100000);
    StableSigma->setDecimals(2);
    StableSigma->setGroupSeparatorShown(false);
    TestIdle = numberBox("TestIdle", 0, 24 * 3600);
    // At the minimum, 0, the box shows the special text instead of the number.
    TestIdle->setSpecialValueText(QStringLiteral("не останавливать"));
    for (QAbstractSpinBox* b : std::initializer_list<QAbstractSpinBox*>{CaptureCount, StableSigma, TestIdle})
        b->setKeyboardTracking(false);

    // Two rows: the capture, then the channel test.
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("«Взять» усредняет показаний:")), 0, 0);
    l->addWidget(CaptureCount, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("стабильно при σ меньше:")), 0, 2);
    l->addWidget(StableSigma, 0, 3);
    l->addWidget(new QLabel(QStringLiteral("Тест каналов без действий, с:")), 1, 0);
    l->addWidget(TestIdle, 1, 1);
    l->setColumnStretch(1, 1);
    l->setColumnStretch(3, 1);
    TestIdle->setToolTip(QStringLiteral("Через столько секунд без действий пользователя тест каналов "
                                        "останавливается и расчёты контроллера включаются; 0 — не останавливать"));

    connect(CaptureCount, &QSpinBox::valueChanged, this, &SiteOptionsBox::store);
    connect(StableSigma, &QDoubleSpinBox::valueChanged, this, &SiteOptionsBox::store);
    connect(TestIdle, &QSpinBox::valueChanged, this, &SiteOptionsBox::store);
}

void SiteOptionsBox::showEvent(QShowEvent* e)
{
    // Reloaded before the base show, and only on shows from the program.
    if (!e->spontaneous())
        load();
    QGroupBox::showEvent(e);
}

void SiteOptionsBox::load()
{
    const SiteOptions o = SiteOptions::load(&ini_);
    // Each setValue emits valueChanged; the flag makes store ignore them so loading does not
    // rewrite the file.
    loading_ = true;
    CaptureCount->setValue(o.captureCount);
    StableSigma->setValue(o.stableSigma);
    TestIdle->setValue(o.testIdleSeconds);
    loading_ = false;
}

void SiteOptionsBox::store()
{
    if (loading_)
        return;
    // All three values are written together from the boxes, not just the one that changed.
    SiteOptions o;
    o.captureCount = CaptureCount->value();
    o.stableSigma = StableSigma->value();
    o.testIdleSeconds = TestIdle->value();
    guarded(prompts_, [&] { o.save(ini_); });
}

} // namespace vkm

// Buddies, names and slider readings through Qt's own accessibility.
#include "widgets/Accessible.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace gridmoor::Accessible {
namespace {

// A slider that knows what its positions stand for; `readings` gives it its interface.
class ReadSlider final : public QSlider {
  public:
    explicit ReadSlider(std::function<Reading(int)> read)
        : QSlider(Qt::Horizontal), read(std::move(read)) {}
    const std::function<Reading(int)> read;
};

// Qt's own slider interface, except that the value is the reading rather than the position.
class SliderReading final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit SliderReading(ReadSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {
        addControllingSignal(QStringLiteral("valueChanged(int)"));
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return at(slider()->value()).text;
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return at(slider()->value()).number; }
    QVariant minimumValue() const override { return at(slider()->minimum()).number; }
    QVariant maximumValue() const override { return at(slider()->maximum()).number; }
    QVariant minimumStepSize() const override {
        const int lo = slider()->minimum();
        return std::abs(at(lo + slider()->singleStep()).number - at(lo).number);
    }
    // The position whose reading is nearest, the reading growing evenly between the ends.
    void setCurrentValue(const QVariant& value) override {
        const int lo = slider()->minimum();
        const int hi = slider()->maximum();
        const double from = at(lo).number;
        const double to = at(hi).number;
        if (hi == lo || to == from) return;
        const double share = (value.toDouble() - from) / (to - from);
        slider()->setValue(
            std::clamp(static_cast<int>(std::lround(lo + share * (hi - lo))), lo, hi));
    }

  private:
    ReadSlider* slider() const { return static_cast<ReadSlider*>(widget()); }
    Reading at(int position) const { return slider()->read(position); }
};

QAccessibleInterface* readings(const QString&, QObject* object) {
    if (auto* slider = dynamic_cast<ReadSlider*>(object)) return new SliderReading(slider);
    return nullptr;
}

}  // namespace

QLabel* label(const QString& text, QWidget* control) {
    auto* shown = new QLabel(QString(text).replace(u'&', QStringLiteral("&&")));
    shown->setTextFormat(Qt::PlainText);
    shown->setBuddy(control);
    // Qt names these from their own text or from nothing, never from a buddy.
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button && !button->text().isEmpty()) {
        control->setAccessibleName(text);
        control->setAccessibleDescription(button->text());
    } else if (qobject_cast<QAbstractItemView*>(control)) {
        control->setAccessibleName(text);
    }
    return shown;
}

void name(QWidget* control, const QString& text) {
    control->setAccessibleName(text);
}

QSlider* slider(std::function<Reading(int position)> read) {
    // Qt asks the factories installed last first, so this one, installed after the application
    // object installed Qt's own, answers for these sliders.
    static const bool installed = (QAccessible::installFactory(&readings), true);
    (void)installed;
    return new ReadSlider(std::move(read));
}

}  // namespace gridmoor::Accessible

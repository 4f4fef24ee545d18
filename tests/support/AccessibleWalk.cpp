// The window walk behind the accessibility tests: labels found from the layout, names from Qt.
#include "support/AccessibleWalk.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

namespace gridmoor::testing {
namespace {

// What Qt draws for a text that may hold mnemonics: "&x" is an underlined x, "&&" one '&'.
QString withoutMnemonics(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after an '&' is taken as it stands, which is how "&&" gives one '&':
        // "&Save && quit" becomes "Save & quit". An '&' at the very end has nothing to mark and is
        // kept.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Where a control sits in its parent's layouts.
struct Place {
    QLayout* layout = nullptr;  // the layout that holds it directly
    int index = -1;             // its item's index there
    bool inField = false;       // in a form row's field column, directly or in a nested layout
    // Null together with inField means that the form row has no QLabel in its label column;
    // shownLabel then reports an empty label.
    const QLabel* rowLabel = nullptr;
};

// Searches depth first through nested layouts, handing inField and rowLabel down, so that a
// control in a box layout inside a form field still gets that row's label. `place` is written only
// when the control is found. Layouts that belong to child widgets are not entered.
bool find(QLayout* layout, const QWidget* control, bool inField, const QLabel* rowLabel,
          Place& place) {
    auto* form = qobject_cast<QFormLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        bool field = inField;
        const QLabel* label = rowLabel;
        if (form) {
            int row = -1;
            QFormLayout::ItemRole role{};
            form->getItemPosition(i, &row, &role);
            // Only an item in the field column changes what was handed down; labels and spanning
            // items keep it. In a form nested within a field, the inner row's label replaces the
            // outer one.
            if (role == QFormLayout::FieldRole) {
                field = true;
                QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
                label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
            }
        }
        // Spacers and nested layouts have a null widget(), so they never match here.
        if (item->widget() == control) {
            place = {layout, i, field, label};
            return true;
        }
        if (item->layout() && find(item->layout(), control, field, label, place)) return true;
    }
    return false;
}

// Looks only in the layout of the control's direct parent, since a layout makes the widgets it
// manages children of the widget it is set on. Empty when the control has no parent, or is in none
// of that parent's layouts.
std::optional<Place> placeOf(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    Place place;
    if (parent && parent->layout() && find(parent->layout(), control, false, nullptr, place))
        return place;
    return std::nullopt;
}

// The tab widget `control` is a page of, if it is one.
const QTabWidget* tabsOf(const QWidget* control) {
    // QTabWidget keeps its pages in a stacked widget of its own, so the tab widget is a page's
    // grandparent. The indexOf check then rules out other widgets that happen to sit at that
    // depth.
    const QWidget* stack = control->parentWidget();
    const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(control) >= 0 ? tabs : nullptr;
}

// Gives, for example: settings: QCheckBox "snap" labelled "Snap to grid". All four texts go into
// one arg() call, so a "%1" inside a label is not taken for a placeholder.
std::string describe(const QString& where, const QWidget* control) {
    return QStringLiteral("%1: %2 \"%3\" labelled \"%4\"")
        .arg(where, QLatin1String(control->metaObject()->className()), control->objectName(),
             shownLabel(control))
        .toStdString();
}

}  // namespace

std::vector<QWidget*> focusable(QWidget* window) {
    std::vector<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // TabFocus is one bit of the policy, which StrongFocus and WheelFocus carry as well.
        // isVisibleTo asks whether the control would show if `window` did, so the window itself
        // need not be on screen.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(window))
            found.push_back(w);
    }
    return found;
}

QString shownText(const QLabel* label) {
    return label->buddy() ? withoutMnemonics(label->text()) : label->text();
}

// The order of the cases matters: a form row's label goes before a button's own text, so a check
// box "Snap" in the row "Windows" is labelled "Windows", and shownValue can report "Snap" as its
// value.
QString shownLabel(const QWidget* control) {
    if (const auto* bar = qobject_cast<const QTabBar*>(control))
        return withoutMnemonics(bar->tabText(bar->currentIndex()));
    if (const QTabWidget* tabs = tabsOf(control))
        return withoutMnemonics(tabs->tabText(tabs->indexOf(control)));
    const std::optional<Place> place = placeOf(control);
    // In a field column the row decides alone: without a row label the result is empty, with no
    // fallback to the button text or a buddy.
    if (place && place->inField) return place->rowLabel ? shownText(place->rowLabel) : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return withoutMnemonics(button->text());
    if (!place) return {};
    // Walks back from the control and stops at the first item that is no label. With a label for
    // the control at 0, a plain label at 1 and the control at 2, it passes over 1 and returns the
    // text of 0.
    for (int i = place->index - 1; i >= 0; --i) {
        const auto* label = qobject_cast<QLabel*>(place->layout->itemAt(i)->widget());
        if (!label) break;
        if (label->buddy() == control) return shownText(label);
    }
    return {};
}

std::optional<QString> shownValue(const QWidget* control) {
    if (qobject_cast<const QAbstractSlider*>(control)) {
        // The row shows the value in a label beside the slider.
        if (const std::optional<Place> place = placeOf(control)) {
            // Takes the first QLabel in the layout that directly holds the slider, on either side
            // of it, so the value's label has to come before any other label there.
            for (int i = 0; i < place->layout->count(); ++i) {
                if (const auto* label = qobject_cast<QLabel*>(place->layout->itemAt(i)->widget()))
                    return shownText(label);
            }
        }
        // An empty string rather than nullopt, so that expectNamedAsShown still compares the value
        // of a slider with no label beside it.
        return QString();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        const QString own = withoutMnemonics(button->text());
        // Outside a form the text is already the label, so there is no separate value to check.
        // Icon-only buttons have none either.
        if (own.isEmpty() || own == shownLabel(control)) return std::nullopt;
        return own;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(control)) return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return plain->toPlainText();
    return std::nullopt;
}

std::vector<QWidget*> expectNamedAsShown(QWidget* window, const QString& where) {
    const std::vector<QWidget*> controls = focusable(window);
    for (QWidget* control : controls) {
        const std::string what = describe(where, control);
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(control);
        // Everything below goes through `heard`, so the walk moves on to the next control. The
        // other checks are EXPECTs, which let one run report every mismatch in the window.
        if (!heard) {
            ADD_FAILURE() << what << ": no accessible interface";
            continue;
        }
        const QString label = shownLabel(control);
        EXPECT_FALSE(label.isEmpty()) << what << ": the window shows no label for it";
        EXPECT_EQ(heard->text(QAccessible::Name).toStdString(), label.toStdString()) << what;
        if (const std::optional<QString> value = shownValue(control)) {
            // Qt gives a button no value text: it carries what it shows as its description.
            const QString said =
                heard->text(qobject_cast<QAbstractButton*>(control) ? QAccessible::Description
                                                                    : QAccessible::Value);
            EXPECT_EQ(said.toStdString(), value->toStdString()) << what << ": its value";
        }
        if (qobject_cast<QAbstractSlider*>(control)) {
            EXPECT_NE(heard->valueInterface(), nullptr) << what;
        }
        if (const auto* box = qobject_cast<QCheckBox*>(control)) {
            EXPECT_EQ(bool(heard->state().checked), box->isChecked()) << what;
        }
        // The name check above covers only the current tab; here each tab's own name is compared
        // with its title. A missing child counts as an empty name.
        if (const auto* bar = qobject_cast<QTabBar*>(control)) {
            for (int i = 0; i < bar->count(); ++i) {
                QAccessibleInterface* tab = heard->child(i);
                EXPECT_EQ(tab ? tab->text(QAccessible::Name).toStdString() : "",
                          withoutMnemonics(bar->tabText(i)).toStdString())
                    << what;
            }
        }
    }
    return controls;
}

}  // namespace gridmoor::testing

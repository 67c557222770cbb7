/*
 * Qt asks create() for an LED's accessibility object, and each state query then reads the widget's
 * isLit() afresh, so no second copy of the lamp's state has to be kept in step.
 */
#include "sim/panel/LedAccessible.h"

#include "sim/panel/LedIndicator.h"

namespace panel {

LedAccessible::LedAccessible(LedIndicator* led) : QAccessibleWidget(led, QAccessible::CheckBox) {}

QAccessible::State LedAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = static_cast<const LedIndicator*>(widget())->isLit();
    // Only the trace sets it; nothing a user does changes it.
    state.readOnly = true;
    return state;
}

QAccessibleInterface* LedAccessible::create(const QString& className, QObject* object) {
    // The name is compared with its namespace, and isWidgetType() is checked before the downcast.
    if (className == QLatin1String("panel::LedIndicator") && object && object->isWidgetType()) {
        return new LedAccessible(static_cast<LedIndicator*>(object));
    }
    return nullptr;
}

} // namespace panel

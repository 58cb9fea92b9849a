#include "gui/accessible_list.h"

namespace tarvex {

AccessibleListItems::~AccessibleListItems() {
    for (const auto& [index, id] : items_) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

int AccessibleListItems::IndexOf(const QAccessibleInterface* item, int count) const {
    for (const auto& [index, id] : items_) {
        if (QAccessible::accessibleInterface(id) == item) {
            return index < count ? index : -1;
        }
    }
    return -1;
}

} // namespace tarvex

// The items of a list that a widget draws itself, for assistive technology: the steps of a
// settings graph, the values of a drop-down list.
#pragma once

#include <QAccessible>

#include <map>

namespace tarvex {

// An item with no children of its own, in the window of its list.
class AccessibleListItem : public QAccessibleInterface {
public:
    AccessibleListItem(QAccessibleInterface& list, int index) : list_(list), index_(index) {}

    bool isValid() const override { return list_.isValid() && index_ < list_.childCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_.window(); }
    QAccessibleInterface* parent() const override { return &list_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

protected:
    int index() const { return index_; }

private:
    QAccessibleInterface& list_;
    int index_;
};

// A list's items, each created when first asked for and kept for the list's life, as Qt
// wants of an interface.
class AccessibleListItems {
public:
    AccessibleListItems() = default;
    AccessibleListItems(const AccessibleListItems&) = delete;
    AccessibleListItems& operator=(const AccessibleListItems&) = delete;
    ~AccessibleListItems();

    // Item index of count, made by make(index) the first time.
    template <typename Make> QAccessibleInterface* At(int index, int count, Make make) {
        if (index < 0 || index >= count) {
            return nullptr;
        }
        auto found = items_.find(index);
        if (found == items_.end()) {
            found =
                items_.emplace(index, QAccessible::registerAccessibleInterface(make(index))).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    // The index of an item still among the first count, or -1.
    int IndexOf(const QAccessibleInterface* item, int count) const;

private:
    std::map<int, QAccessible::Id> items_;
};

} // namespace tarvex
